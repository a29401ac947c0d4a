// The dialog utilities on the test display: the time text, the full name
// rule, Return moving through a desk's fields, and the browse-entry
// dialog answered with synthesised keys and clicks.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/Form.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <cstring>
#include <string>
#include <vector>

#include "prj_desk_driver.h"
#include "prjdlgutil.h"
#include "toolkit/desk.h"
#include "toolkit/init.h"

// Checks two text helpers by direct calls, then drives a desk and the browse-entry dialog through
// PrjDeskDriver steps that run while the call under test waits. The Return test rewires the last
// field's callback between key presses, so its steps depend on their order. In the browse test
// Browse::select replaces the file selection through a global hook, records what it was asked and
// returns a preset path. That test is one long sequence: value, mode and the cached dialog carry
// over from call to call, so its blocks cannot be reordered freely.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// Takes ownership of the text and frees it; null is turned into "NULL" so that it differs from an
// empty result.
std::string owned(char *text)
{
    std::string out = text ? text : "NULL";
    XtFree(text);
    return out;
}

// Motif looks up the focus in the shell that holds the given widget, so any widget of the dialog
// will do as the argument.
Widget focusWidget(Widget w)
{
    return XmGetFocusWidget(w);
}

} // namespace

TEST(DialogUtilities, FormatTimeAndFullName)
{
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026; weekday 6
    // is Saturday.
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 5, t.tm_hour = 2, t.tm_min = 3, t.tm_sec = 4, t.tm_wday = 6;
    // Not to be freed: the second call below returns the same pointer and overwrites the text that
    // first points to.
    char *first = PrjFormatTime(&t);
    EXPECT_STREQ(first, "Sat Dec 05 02:03:04 2026");
    t.tm_hour = 23;
    EXPECT_EQ(PrjFormatTime(&t), first) << "one static buffer";
    EXPECT_STREQ(first, "Sat Dec 05 23:03:04 2026");

    // The name ends at the first comma or semicolon and loses its outer blanks. An empty or null
    // gecos gives way to the login, and a missing login to the fallback. ",office" is not empty,
    // so its empty name stands and "dora" is not used.
    struct {
        const char *gecos, *login, *fallback, *expected;
    } rows[] = {
        {"Ann Smith,Room 4,555,", "ann", "x", "Ann Smith"},
        {"  Bob Jones ; home", "bob", "x", "Bob Jones"},
        {"", "carl", "x", "carl"},
        {nullptr, nullptr, "toolkit", "toolkit"},
        {"", "", "", ""},
        {",office", "dora", "x", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(owned(PrjFullNameOf(row.gecos, row.login, row.fallback)), row.expected)
            << (row.gecos ? row.gecos : "NULL");
}

// Return moves name -> (insensitive, passed over) -> path; Return in the
// path activates the default button; a field below an unmanaged form is
// never reached.
TEST(DialogUtilities, ReturnChainMovesAndAnswers)
{
    tvtApp();
    // Has to come before the fields are created, since each takes prjActivateTranslations as a
    // creation resource.
    PrjInstallActivateTranslations(xjtTopLevel);
    ASSERT_TRUE(prjActivateTranslations);
    XjtDesk *desk = nullptr;
    CreateDesk(xjtTopLevel, 8, 4, "Return Chain", &desk);
    ASSERT_TRUE(desk);
    auto text = [&](const char *name, Widget parent, int top) {
        Widget t = XtVaCreateManagedWidget(name, xmTextWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                           XmNtopOffset, top, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10,
                                           XmNtranslations, prjActivateTranslations, NULL);
        return t;
    };
    Widget name = text("name", desk->work, 10);
    Widget skipped = text("skipped", desk->work, 45);
    Widget path = text("path", desk->work, 80);
    // XtVaCreateWidget leaves the form unmanaged, whereas the field inside it is managed. Looking
    // at the field alone would therefore not show that it is out of reach.
    Widget hiddenForm = XtVaCreateWidget("hidden", xmFormWidgetClass, desk->work, XmNtopAttachment, XmATTACH_FORM,
                                         XmNtopOffset, 115, NULL);
    Widget hidden = text("inHidden", hiddenForm, 0);
    XtSetSensitive(skipped, False);
    // Eight characters, which is the cursor position expected once the focus arrives here.
    XmTextSetString(path, const_cast<char *>("/usr/src"));
    // The client data names the next field. The insensitive field has its own link to path, and
    // null marks the end of the chain, where Return answers the desk.
    XtAddCallback(name, XmNactivateCallback, PrjFocusNextField, skipped);
    XtAddCallback(skipped, XmNactivateCallback, PrjFocusNextField, path);
    XtAddCallback(path, XmNactivateCallback, PrjFocusNextField, nullptr);
    OpenDesk(desk);
    Widget afterName = nullptr, afterHidden = nullptr;
    XmTextPosition cursor = -1;
    PrjDeskDriver driver(xjtTopLevel, "Return Chain",
                         {[&](Widget) { prjFocusText(name); },
                          [&](Widget d) { TvtKey(XtDisplay(d), "Return"); },
                          [&](Widget) {
                              afterName = focusWidget(name);
                              cursor = XmTextGetInsertionPosition(path);
                              // A hop into an unmanaged form does nothing.
                              XtRemoveAllCallbacks(path, XmNactivateCallback);
                              // Path now points at the field in the unmanaged form; the next
                              // Return has to leave the focus where it is.
                              XtAddCallback(path, XmNactivateCallback, PrjFocusNextField, hidden);
                          },
                          [&](Widget d) { TvtKey(XtDisplay(d), "Return"); },
                          [&](Widget) {
                              afterHidden = focusWidget(path);
                              XtRemoveAllCallbacks(path, XmNactivateCallback);
                              // Puts the end of the chain back, so that the third Return presses
                              // OK and the loop below can end.
                              XtAddCallback(path, XmNactivateCallback, PrjFocusNextField, nullptr);
                          },
                          [&](Widget d) { TvtKey(XtDisplay(d), "Return"); }});
    int answer = 0;
    // UseDesk returns 0 as long as no button has answered, so it is called again until one has.
    while ((answer = UseDesk(desk, nullptr)) == 0) {
    }
    EXPECT_EQ(answer, 1) << "Return in the last field presses OK";
    EXPECT_EQ(afterName, path);
    EXPECT_EQ(cursor, 8) << "the cursor goes to the end of the text";
    EXPECT_EQ(afterHidden, path);
    EXPECT_TRUE(driver.finished());
    CloseDesk(desk);
}

namespace {

// The members are static because the hook is a plain function without a context argument. Tests
// set answer before a call and read the other members after it.
struct Browse {
    static inline std::string directory, pattern, title, answer = "/bin/true";
    static inline int kind = -1;
    // The title, directory and pattern are copied into strings, so they can be checked after the
    // dialog has returned. The result 1 reports that a file was chosen; the caller's result buffer
    // has to hold 4096 bytes.
    static int select(Widget, const char *t, int k, const char *, char *dir, char *pat, char *result)
    {
        title = t, kind = k, directory = dir, pattern = pat;
        snprintf(result, 4096, "%s", answer.c_str());
        return 1;
    }
};

// Finds the first text widget below the dialog, or null if there is none.
Widget textIn(Widget dialog)
{
    std::vector<Widget> texts;
    tvtCollectWidgets(dialog, texts, [](Widget w) { return XmIsText(w) != 0; });
    return texts.empty() ? nullptr : texts[0];
}

Widget browseButton(Widget dialog)
{
    std::vector<Widget> buttons;
    tvtCollectWidgets(dialog, buttons, [](Widget w) { return !strcmp(XtName(w), "browse"); });
    return buttons.empty() ? nullptr : buttons[0];
}

} // namespace

TEST(DialogUtilities, BrowseEntryPerKind)
{
    tvtApp();
    prjFileSelectionProc = Browse::select;
    static Widget cache = nullptr;
    // The labels lie one after another, each ended by a null byte, with the last ended by the
    // literal itself. Their number, 3, is passed separately.
    const char modes[] = "Use Tarvel Log Window\0Use terminal emulator\0Without a shell";

    // A program: Browse starts where the command's program lies, the
    // mode is taken from the radio box, and the answer is trimmed only.
    char value[4096] = "/usr/bin/make -k all";
    // Modes count from 1 and the toggles array from 0, so clicking toggles[1] below yields mode 2.
    int mode = 1;
    PrjDeskDriver program(xjtTopLevel, "Run program",
                          {[](Widget d) { prjClick(browseButton(d)); },
                           [](Widget d) {
                               Widget text = textIn(d);
                               // Replaces the path that Browse has just put in the field, so the
                               // final value comes from this text and the browsed path does not
                               // show in it.
                               XmTextSetString(text, const_cast<char *>("  /bin/true  -x 'a b'  "));
                               std::vector<Widget> toggles;
                               tvtCollectWidgets(d, toggles, [](Widget w) { return XmIsToggleButton(w) != 0; });
                               ASSERT_EQ(toggles.size(), 3u);
                               prjClick(toggles[1]);
                           },
                           [](Widget d) {
                               TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_browse_entry");
                               prjClick(prjDeskButton(d, 0));
                           }});
    ASSERT_EQ(PrjBrowseEntryDialog(xjtTopLevel, &cache, "Run program", "*", value, 4095, PRJ_BROWSE_PROGRAM, modes,
                                   3, &mode),
              1);
    // From "/usr/bin/make -k all" only the program's directory is taken; the arguments play no
    // part.
    EXPECT_EQ(Browse::directory, "/usr/bin");
    EXPECT_EQ(Browse::title, "Select a program");
    EXPECT_EQ(Browse::kind, 1);
    EXPECT_EQ(Browse::pattern, "*");
    // Only the outer blanks go. The two blanks before -x and the quoted word stay as typed.
    EXPECT_STREQ(value, "/bin/true  -x 'a b'");
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(program.finished());
    Widget first = cache;

    // A file, in the same kept dialog: the browsed path lands in the
    // field and is kept as it is on OK.
    strcpy(value, "notes");
    Browse::answer = "/tmp/a b:c.txt";
    PrjDeskDriver file(xjtTopLevel, "Run program",
                       {[](Widget d) { prjClick(browseButton(d)); }, [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    ASSERT_EQ(PrjBrowseEntryDialog(xjtTopLevel, &cache, "Run program", "", value, 4095, PRJ_BROWSE_FILE, modes, 3,
                                   &mode),
              1);
    EXPECT_EQ(cache, first) << "the dialog is kept";
    EXPECT_EQ(Browse::directory, ".") << "a value without '/' starts in the working directory";
    EXPECT_EQ(Browse::title, "Select a file");
    // The blank and the colon stay unquoted, because a file value is a single path and not a
    // command line.
    EXPECT_STREQ(value, "/tmp/a b:c.txt");

    // A program browsed to whose path holds a blank stays one word of the
    // command line.
    Browse::answer = "/tmp/my tools/run";
    PrjDeskDriver spaced(xjtTopLevel, "Run program",
                         {[](Widget d) { prjClick(browseButton(d)); }, [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    ASSERT_EQ(PrjBrowseEntryDialog(xjtTopLevel, &cache, "Run program", "", value, 4095, PRJ_BROWSE_PROGRAM, modes, 3,
                                   &mode),
              1);
    // The same steps as for the file, but the program kind puts quotes around a browsed path with
    // a blank.
    EXPECT_STREQ(value, "'/tmp/my tools/run'");
    // Sets a known value for the Cancel check, which expects to find it untouched.
    strcpy(value, "/tmp/a b:c.txt");

    // Cancel leaves value and mode alone.
    PrjDeskDriver cancel(xjtTopLevel, "Run program",
                         {[](Widget d) {
                              XmTextSetString(textIn(d), const_cast<char *>("changed"));
                              prjClick(prjDeskButton(d, 1));
                          }});
    EXPECT_EQ(PrjBrowseEntryDialog(xjtTopLevel, &cache, "Run program", "", value, 4095, PRJ_BROWSE_FILE, modes, 3,
                                   &mode),
              0);
    EXPECT_STREQ(value, "/tmp/a b:c.txt");
    // Still the mode chosen in the first call; neither the calls in between nor Cancel changed it.
    EXPECT_EQ(mode, 2);

    // A directory: Browse opens the directory chooser on the value's
    // directory.
    strcpy(value, "/usr/share/doc");
    std::string chooserText;
    // Two drivers wait at once, told apart by dialog title. This one answers the chooser that the
    // Browse click in "Folder" opens, while the outer dialog is still waiting.
    PrjDeskDriver chooser(xjtTopLevel, "Select Path", {[&](Widget d) {
                                                           std::vector<Widget> texts;
                                                           tvtCollectWidgets(d, texts, [](Widget w) {
                                                               return !strcmp(XtName(w), "fsdSelectionText");
                                                           });
                                                           ASSERT_EQ(texts.size(), 1u);
                                                           XmTextSetString(texts[0], const_cast<char *>("/usr/lib"));
                                                           prjClick(prjDeskButton(d, 0));
                                                       }});
    // A cache of its own, so that this call does not get the kept "Run program" dialog with its
    // mode toggles.
    static Widget dirCache = nullptr;
    // The empty middle step puts one turn between the Browse click and OK.
    PrjDeskDriver directory(xjtTopLevel, "Folder",
                            {[](Widget d) { prjClick(browseButton(d)); }, [](Widget) {},
                             [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    // Without modes the label list is empty, the count 0 and the mode pointer null.
    ASSERT_EQ(PrjBrowseEntryDialog(xjtTopLevel, &dirCache, "Folder", "", value, 4095, PRJ_BROWSE_DIRECTORY, "", 0,
                                   nullptr),
              1);
    // The text comes from the directory chooser; Browse::answer still holds a different path, so
    // the file selection hook was not the source.
    EXPECT_STREQ(value, "/usr/lib");
    EXPECT_TRUE(chooser.finished());
    // Clears the global hook so that later tests do not end up in Browse::select.
    prjFileSelectionProc = nullptr;
}
