// The directory chooser and the editor of directory lists on the test
// display, answered with synthesised keys and clicks from inside their
// own waits.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/Text.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prj_desk_driver.h"
#include "prjdialogs.h"
#include "prjdlgutil.h"
#include "base/paths.h"
#include "itemviews/PrjTree.h"
#include "toolkit/init.h"

// Runs the two path dialogs for real and checks both what they return and what they show while
// open. Each test builds a PrjDeskDriver with a dialog title and a list of steps, then calls the
// dialog function, which returns once a step has clicked a closing button; the driver therefore
// has to exist before the call. Steps hand their findings out through captured locals, and the
// checks follow after the call. The returned text passes through answer(), which also frees it,
// while listed() and selectedPath() read the list dialog's widgets from inside a step.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// The row "~/src" expects this directory in place of the tilde. HOME has to be set when xjtHOME is
// null, because a std::string cannot be built from a null pointer.
std::string home()
{
    return xjtHOME ? xjtHOME : getenv("HOME");
}

class PathDialogs : public ::testing::Test {
protected:
    // Absolute and without a trailing slash, so tests can append "/sub" and compare the result
    // literally.
    std::string dir;
    void SetUp() override
    {
        tvtApp();
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/prjdlg.XXXXXX";
        dir = mkdtemp(tmpl);
        mkdir((dir + "/sub").c_str(), 0755);
    }
    void TearDown() override
    {
        // The hook is global: without this the recorder would go on swallowing messages in the
        // tests that follow.
        prjConditProc = savedCondit;
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    // The messages shown, kept instead of shown from recordMessages() on.
    static inline std::vector<std::string> messages;
    // Taken when the fixture object is built, which gtest does anew for each test, so it holds the
    // hook from before recordMessages() replaced it.
    PrjConditProc savedCondit = prjConditProc;
    // The handler needs no capture because messages is static; it answers 0 to whatever it is
    // asked.
    static void recordMessages()
    {
        messages.clear();
        prjConditProc = [](Widget, const char *, int, const char *text) {
            messages.push_back(text ? text : "");
            return 0;
        };
    }

    // Steps that replace the selection text by TEXT with typed keys.
    static std::vector<PrjDeskDriver::Step> typeSelection(const std::string &text)
    {
        // The text is captured by value since the steps run long after this function returned,
        // when the caller's string may be gone. Emptying the field first makes the typed keys its
        // whole content.
        return {
            [](Widget dialog) {
                std::vector<Widget> texts;
                tvtCollectWidgets(dialog, texts, [](Widget w) { return !strcmp(XtName(w), "fsdSelectionText"); });
                // A failed ASSERT leaves only this step, not the test, so the remaining steps can
                // still close the dialog.
                ASSERT_EQ(texts.size(), 1u);
                XmTextSetString(texts[0], const_cast<char *>(""));
                prjFocusText(texts[0]);
            },
            [text](Widget dialog) { prjTypeText(dialog, text); },
        };
    }
    // Takes both lists by value and returns the first with the second appended, so calls can be
    // nested and the steps keep their written order.
    static std::vector<PrjDeskDriver::Step> then(std::vector<PrjDeskDriver::Step> steps,
                                                 std::vector<PrjDeskDriver::Step> more)
    {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    }
    // Takes ownership of the text. A null pointer becomes "NULL", which keeps a cancelled dialog
    // apart from one answered with an empty string; XtFree accepts null.
    static std::string answer(char *text)
    {
        std::string out = text ? text : "NULL";
        XtFree(text);
        return out;
    }
};

// Walks the tree from its first node to its last, so the result shows the order of the entries as
// well as their names.
std::vector<std::string> listed()
{
    std::vector<std::string> out;
    Widget paths = PrjEditPathsWidgets()->paths;
    for (t_node *n = XmPrjTreeGetFirstNode(paths); n; n = XmPrjTreeGetNextNode(paths, n))
        out.push_back(XmPrjTreeGetNameItem(paths, n));
    return out;
}

// An empty string means that no entry is selected.
std::string selectedPath()
{
    Widget paths = PrjEditPathsWidgets()->paths;
    t_node *n = XmPrjTreeGetSelectedItem(paths);
    return n ? XmPrjTreeGetNameItem(paths, n) : "";
}

} // namespace

TEST_F(PathDialogs, SelectPathAnswersTheTypedDirectory)
{
    // A trailing slash is dropped, except that "/" stays as it is, and a leading tilde becomes the
    // home directory.
    struct {
        std::string typed, expected;
    } rows[] = {
        {"/", "/"},
        {dir + "/sub/", dir + "/sub"},
        {"~/src", home() + "/src"},
    };
    for (const auto &row : rows) {
        PrjDeskDriver driver(xjtTopLevel, "Select Path",
                             then(typeSelection(row.typed), {[](Widget d) { prjClick(prjDeskButton(d, 0)); }}));
        EXPECT_EQ(answer(PrjSelectPathDialog(xjtTopLevel, dir.c_str())), row.expected) << row.typed;
        EXPECT_TRUE(driver.finished());
    }
    // Button 0 is OK and button 1 is Cancel; cancelling gives a null pointer even though a start
    // directory was passed.
    PrjDeskDriver driver(xjtTopLevel, "Select Path", {[](Widget d) { prjClick(prjDeskButton(d, 1)); }});
    EXPECT_EQ(answer(PrjSelectPathDialog(xjtTopLevel, dir.c_str())), "NULL");
}

// Typed names are kept as typed; OK on one the field's dialog cannot hold
// shows why, naming the character, and the chooser stays open.
TEST_F(PathDialogs, SelectPathKeepsTypedNamesOrRefusesThem)
{
    recordMessages();
    struct {
        std::string name, refused; // REFUSED: the character named, "" when kept
    } rows[] = {{"a b", ""}, {"my dir's", ""}, {"$(X)", ""}, {"x;y", "^b`;'^b"}};
    for (const auto &row : rows) {
        // Emptied for each row, so the count of one below covers that row's refusal alone.
        messages.clear();
        std::string typed = dir + "/" + row.name;
        bool open = false;
        PrjDeskDriver driver(xjtTopLevel, "Select Path",
                             then(typeSelection(typed), {[](Widget d) { prjClick(prjDeskButton(d, 0)); },
                                                         [&](Widget d) {
                                                             open = tvtShownDialog(xjtTopLevel, "Select Path");
                                                             // After a refusal this Cancel is what ends the
                                                             // dialog call, hence the "NULL" answer. For a kept
                                                             // name the OK before it has already ended the call,
                                                             // so open is checked only for refused rows.
                                                             prjClick(prjDeskButton(d, 1));
                                                         }}));
        std::string answered = answer(PrjSelectPathDialog(xjtTopLevel, dir.c_str(), PrjNameRefusal));
        if (row.refused.empty()) {
            EXPECT_EQ(answered, typed);
            // The streamed messages[0] is evaluated only when the check fails, that is, when there
            // is a first message.
            EXPECT_TRUE(messages.empty()) << messages[0];
        } else {
            EXPECT_EQ(answered, "NULL");
            EXPECT_TRUE(open) << "the chooser stays open after the refusal";
            ASSERT_EQ(messages.size(), 1u) << row.name;
            EXPECT_NE(messages[0].find("character " + row.refused), std::string::npos) << messages[0];
        }
    }
}

// Return in the text shows the typed directory in the tree first; the
// tree's choice writes it back normalised, and the next OK takes it.
TEST_F(PathDialogs, ReturnShowsTheDirectoryBeforeOk)
{
    std::string shown;
    // For a typed "<dir>/./sub" the field reads "<dir>/sub/" after Return, and OK then answers
    // "<dir>/sub" without the slash.
    PrjDeskDriver driver(
        xjtTopLevel, "Select Path",
        then(typeSelection(dir + "/./sub"),
             {[](Widget d) { TvtKey(XtDisplay(d), "Return"); },
              [&](Widget d) {
                  char *text = XmTextGetString(PrjSelectPathWidgets()->text);
                  shown = text;
                  XtFree(text);
                  TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_select_path");
              },
              [](Widget d) { prjClick(prjDeskButton(d, 0)); }}));
    EXPECT_EQ(answer(PrjSelectPathDialog(xjtTopLevel, "/")), dir + "/sub");
    EXPECT_EQ(shown, dir + "/sub/") << "the dialog stayed open with the directory shown";
    EXPECT_TRUE(driver.finished());
}

TEST_F(PathDialogs, EditPathsKeepsTheListInOrder)
{
    std::vector<std::string> items;
    Boolean arrows = True;
    PrjDeskDriver first(xjtTopLevel, "Edit Paths", {[&](Widget d) {
                                                       items = listed();
                                                       arrows = XtIsSensitive(PrjEditPathsWidgets()->up);
                                                       prjClick(prjDeskButton(d, 0));
                                                   }});
    // Colon and semicolon both separate entries on the way in, "c/" loses its slash, and the
    // answer is joined with newlines.
    EXPECT_EQ(answer(PrjEditPathsDialog(xjtTopLevel, "a:b;c/")), "a\nb\nc");
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(arrows);

    // One path: the arrows are off; a second one turns them on; a path
    // already listed is selected instead of added; down moves it.
    Boolean alone = True, two = False;
    std::string reselected;
    const PrjPathDialogWidgets *w = nullptr;
    // The list goes from [/x] to [/x, <dir>/sub] with the first Add. Adding "/x" again only
    // selects it, and Down then gives [<dir>/sub, /x], the order expected in the answer.
    PrjDeskDriver second(
        xjtTopLevel, "Edit Paths",
        then(then({[&](Widget) {
                      // Fetched once the dialog is open; the later steps use the same pointer
                      // while it stays open.
                      w = PrjEditPathsWidgets();
                      alone = XtIsSensitive(w->up) || XtIsSensitive(w->down);
                  }},
                  typeSelection(dir + "/sub/")),
             then({[&](Widget) { prjClick(w->add); },
                   [&](Widget) { two = XtIsSensitive(w->up) && XtIsSensitive(w->down); }},
                  then(typeSelection("/x"),
                       {[&](Widget) { prjClick(w->add); },
                        [&](Widget) {
                            reselected = selectedPath();
                            prjClick(w->down);
                        },
                        [&](Widget d) {
                            TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_edit_paths");
                            prjClick(prjDeskButton(d, 0));
                        }}))));
    EXPECT_EQ(answer(PrjEditPathsDialog(xjtTopLevel, "/x/")), dir + "/sub\n/x");
    // alone starts as True and two as False, so both checks fail if the steps that set them never
    // ran.
    EXPECT_FALSE(alone);
    EXPECT_TRUE(two);
    EXPECT_EQ(reselected, "/x");
    EXPECT_TRUE(second.finished());

    // Remove, then Cancel: NULL, whatever was changed.
    PrjDeskDriver third(xjtTopLevel, "Edit Paths",
                        {[](Widget) { prjClick(PrjEditPathsWidgets()->remove); },
                         [&](Widget d) {
                             items = listed();
                             prjClick(prjDeskButton(d, 1));
                         }});
    // Newlines separate entries on input as well. Remove takes "p", the first entry, without the
    // test selecting one, and leaves "q".
    EXPECT_EQ(answer(PrjEditPathsDialog(xjtTopLevel, "p\nq")), "NULL");
    EXPECT_EQ(items, std::vector<std::string>{"q"});
}

// A typed path is added as typed; one holding a list's separator is
// refused, naming it, and not added.
TEST_F(PathDialogs, EditPathsAddsTypedPathsOrRefusesThem)
{
    recordMessages();
    // Builds the steps for one path, typing and then Add, so that several paths can be chained
    // within one open dialog.
    auto add = [](const std::string &path) {
        return then(typeSelection(path), {[](Widget) { prjClick(PrjEditPathsWidgets()->add); }});
    };
    PrjDeskDriver driver(xjtTopLevel, "Edit Paths",
                         then(then(add("/a b/my dir's/$(X)"), add("/x;y")),
                              {[](Widget d) { prjClick(prjDeskButton(d, 0)); }}));
    EXPECT_EQ(answer(PrjEditPathsDialog(xjtTopLevel, "")), "/a b/my dir's/$(X)");
    // Exactly one message for two paths: the first, with its blank, quote and "$(X)", went in
    // without any.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("character ^b`;'^b"), std::string::npos) << messages[0];
}
