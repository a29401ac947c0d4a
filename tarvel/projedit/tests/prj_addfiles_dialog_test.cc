// The add-files dialog over a real C project, driven with synthesised
// events: new targets and sources through it reach the saved makefile as
// make reads it; dropped files with Move, Copy and Link.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/ComboBox.h>
#include <X11/Xutil.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjactions.h"
#include "prjaddfiles.h"
#include "prjcreate.h"
#include "prjdialogs.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjview.h"
#include "projectdb/pdb.h"
#include "shell/toolcnf.h"
#include "toolkit/init.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"
#include "prj_desk_driver.h"

// Drives the add-files dialog inside a real project window and checks what it returns, what the
// project then holds and what make makes of it. Most tests build a Project, select a node, put a
// Driver on the stack and call a command that blocks while the dialog is up. The Driver's timer
// fires inside that wait and performs one step per tick, each step typing, clicking or reading
// widgets. Results are compared after the Driver has gone out of scope, since its destructor
// checks that every step ran. The hook procedures are globals, so tests that need other answers
// replace them after building the Project.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// Steps index the vector this returns: at(0) is taken as the first row of the dialog and back() as
// the row added last, so the tests depend on widgets coming back in row order.
constexpr auto named = &prjWidgetsNamed;

// Works on both Motif text widgets, each of which has its own getter. The getter hands back an
// allocated copy that the caller must release, so the text is copied into a std::string before
// XtFree; a null result reads as the empty string.
std::string fieldText(Widget w)
{
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

// Runs STEPS one after another from a timer while the dialog titled TITLE
// is up; each step gets the dialog form. A dialog that never shows, or
// that stays up after the last step, fails the test.
struct Driver {
    // Must match the shown dialog's title, because each tick looks the dialog up anew by it.
    std::string title;
    std::vector<std::function<void(Widget)>> steps;
    // Index of the step to run at the next tick that finds the dialog; equal to steps.size() once
    // all have run.
    size_t next = 0;
    bool again = false; // set by a step that is to run again at the next tick
    // Counts all ticks since construction, including those that find no dialog and those after the
    // last step, so it limits the whole life of the dialog and not a single step.
    int ticks = 0;
    XtIntervalId timer = 0;
    // Runs at most one step and re-arms itself only after that step has returned, so steps cannot
    // overlap even if one of them processes events.
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *d = static_cast<Driver *>(closure);
        // Xt timeouts fire once and the id is dead from here on; clearing it keeps the destructor
        // from removing a timeout that no longer exists.
        d->timer = 0;
        // 60 s: a dialog that opens from another dialog's step starts its
        // wait early, and a loaded machine is slow to get there.
        if (++d->ticks > 400) {
            ADD_FAILURE() << "the dialog did not answer: " << d->title << " (screen: "
                          << TvtScreenshot(XtDisplay(xjtTopLevel), DefaultRootWindow(XtDisplay(xjtTopLevel)),
                                           "prj_addfiles_unanswered")
                          << ")";
            if (Widget dlg = tvtShownDialog(xjtTopLevel, d->title.c_str()))
                XtDestroyWidget(XtParent(dlg)); // ends the dialog's wait
            // Leaves without re-arming, so the failure is reported once and no further step runs.
            return;
        }
        if (Widget dlg = tvtShownDialog(xjtTopLevel, d->title.c_str()); dlg && d->next < d->steps.size()) {
            // The index moves on before the step runs and is put back afterwards if the step asked
            // to be repeated. With next at 3, step 3 runs with next already 4, and again sets it
            // to 3 for the following tick.
            size_t step = d->next++;
            d->steps[step](dlg);
            if (d->again) { // the step waits for something: it runs again
                d->again = false;
                d->next = step;
            }
        }
        d->timer = XtAppAddTimeOut(tvtApp(), 150, tick, d);
    }
    // Arms the first tick with a pointer to this object, so a Driver must stay where it was built:
    // create it before the call that opens the dialog, and do not copy or move it.
    Driver(std::string t, std::vector<std::function<void(Widget)>> s) : title(std::move(t)), steps(std::move(s))
    {
        timer = XtAppAddTimeOut(tvtApp(), 150, tick, this);
    }
    ~Driver()
    {
        // A tick still pending would otherwise fire with a pointer to a destroyed Driver, for
        // instance after OK has closed the dialog normally.
        if (timer)
            XtRemoveTimeOut(timer);
        // Catches a dialog that closed too early: steps left over mean their checks never
        // happened.
        EXPECT_EQ(next, steps.size()) << title;
    }
};

// Sends real key events, so the field's own callbacks and the dialog's reactions run as for a
// user. Each character doubles as its keysym name, which holds for letters and digits; a dot needs
// the name period. Other punctuation and blanks are not translated here, so such names have to be
// set directly on the field.
void typeText(Widget field, const std::string &text)
{
    // Key events go to the widget that has the focus, so both the window focus and Motif's
    // keyboard traversal are moved to the field first.
    tvtFocus(field);
    XmProcessTraversal(field, XmTRAVERSE_CURRENT);
    for (char c : text) {
        char name[2] = {c, 0};
        TvtKey(XtDisplay(field), c == '.' ? "period" : name);
    }
}

// Chooses the entry of TYPE in a row's type box as a click on it would.
void chooseType(Widget box, const char *type)
{
    AppFileType *t = AppFileTypeByName(type);
    ASSERT_TRUE(t && t->description) << type;
    Widget list = nullptr;
    XtVaGetValues(box, XmNlist, &list, NULL);
    XmString s = XmStringCreateLocalized(t->description);
    // XmListItemPos counts from 1 and gives 0 when the item is missing, hence the check below for
    // a position above 0. The string is freed before that check because a failed ASSERT returns
    // from here at once.
    int position = XmListItemPos(list, s);
    XmComboBoxSelectItem(box, s);
    XmStringFree(s);
    ASSERT_GT(position, 0) << type;
    // The selection callback is called by hand with the position a click would report: the third
    // entry has list position 3 and is passed as 2. The dialog's reactions to a new type, such as
    // the changed suffix, hang on this call.
    XmComboBoxCallbackStruct cb{};
    cb.reason = XmCR_SELECT;
    cb.item_position = position - 1; // the combo box counts from 0
    XtCallCallbacks(box, XmNselectionCallback, &cb);
}

// Takes the first push button of the action area as OK. It has the signature of a step, so it can
// be put in a step list as it is. A failed ASSERT ends just this function; the dialog then stays
// up until the Driver's limit.
void pressOk(Widget dlg)
{
    std::vector<Widget> areas = named(dlg, "xjtActionArea"), buttons;
    ASSERT_FALSE(areas.empty());
    tvtCollectWidgets(areas[0], buttons, [](Widget w) { return XmIsPushButton(w); });
    ASSERT_FALSE(buttons.empty());
    tvtClickWidget(buttons[0]);
}

// A configured project whose message hooks answer 1 to everything and fail the test on any text
// other than a rewrite notice. Tests that expect a question install their own hook after
// constructing this.
struct Project : ConfiguredProject {
    Project()
    {
        // The hook is a plain function pointer, so the lambda cannot capture anything; it reports
        // through gtest's global state instead.
        prjConditProc = [](Widget, const char *, int, const char *text) {
            if (!isRewriteNotice(text))
                ADD_FAILURE() << text;
            return 1;
        };
        prjMessageProc = prjConditProc;
        // New Target and New Source through the dialog.
        prjAddFilesProc = PrjAddFilesDialogAsk;
    }
    ~Project() { prjAddFilesProc = savedAddFilesProc; }
    // Member initialisers run before the constructor body, so this holds the procedure that was
    // set before the body replaced it, and the destructor can put it back.
    PrjAddFilesProc savedAddFilesProc = prjAddFilesProc;
};

} // namespace

// The three layout paths are read one tick after the name is typed, so they show what the dialog
// derived from foo, and before OK, while the fields still exist.
TEST(AddFilesDialog, NewTargetNamedInTheDialogLayoutFollowsAndMakeAgrees)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    ASSERT_TRUE(root);
    project.select({project.children(root)[0]});
    std::string layout[3];
    {
        Driver driver("Create new target(s) in " + std::string(root->label),
                      {[](Widget dlg) { typeText(named(dlg, "name").at(0), "foo"); },
                       [&layout](Widget dlg) {
                           std::vector<Widget> fields = named(dlg, "layoutPath");
                           // Inside a step an ASSERT leaves the lambda and not the test. The
                           // layout strings then stay empty and the comparisons after the dialog
                           // fail as well.
                           ASSERT_EQ(fields.size(), 3u);
                           for (int i = 0; i < 3; i++)
                               layout[i] = fieldText(fields[size_t(i)]);
                           TvtScreenshot(XtDisplay(dlg), XtWindow(XtParent(dlg)), "prj_addfiles_target");
                       },
                       pressOk});
        EXPECT_EQ(PrjNewTargetsCommand(nullptr, project.window, nullptr), 1);
    }
    EXPECT_EQ(layout[0], "foo-dir/Sources");
    EXPECT_EQ(layout[1], "foo-dir/Includes");
    EXPECT_EQ(layout[2], "foo-dir/Objects");
    ASSERT_TRUE(project.find("foo"));
    project.expectMakeAgrees();
}

// Names are kept exactly as typed, blanks, quotes and "$(...)" included,
// and make builds them quoted; a name the project cannot hold is refused
// as typed, naming the character, with the dialog left open.
TEST(AddFilesDialog, NamesAreKeptAsTypedOrRefusedNamingTheCharacter)
{
    Project project;
    // Static because the hook below must be captureless; cleared at the start since a static keeps
    // its contents if the test is run again in the same process.
    static std::vector<std::string> shown;
    shown.clear();
    prjConditProc = [](Widget, const char *, int, const char *text) {
        if (!isRewriteNotice(text))
            shown.push_back(text);
        return 1;
    };
    // Sets the text in one go rather than by keys, because these names hold blanks and punctuation
    // that typeText has no keysym names for.
    auto setName = [](Widget dlg, const char *name) {
        Widget field = named(dlg, "name").at(0);
        if (XmIsTextField(field))
            XmTextFieldSetString(field, const_cast<char *>(name));
        else
            XmTextSetString(field, const_cast<char *>(name));
    };
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    bool stayedOpen = false;
    // Each pass opens the dialog anew, tries the refused name first and then the good one. Two
    // passes therefore give exactly two messages, which is what the size check on shown relies on.
    for (const char *name : {"a b.c", "$(touch PWNED).c"}) {
        SCOPED_TRACE(name);
        project.select({project.children(app)[0]});
        Driver driver("Create new node(s) for `app'",
                      {[](Widget dlg) { typeText(named(dlg, "name").at(0), "x"); },
                       [&](Widget dlg) {
                           // The semicolon is the character that has to be named in the refusal.
                           // This OK must not close the dialog, or the third step has no dialog to
                           // run in and the Driver reports it as left over.
                           setName(dlg, "x;touch PWNED2.c");
                           pressOk(dlg);
                       },
                       [&](Widget dlg) {
                           stayedOpen = true;
                           setName(dlg, name);
                           chooseType(named(dlg, "type").at(0), "C");
                           pressOk(dlg);
                       }});
        EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    }
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("^b`x;touch PWNED2.c'^b"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("character ^b`;'^b"), std::string::npos) << shown[0];
    EXPECT_TRUE(project.find("a b.c"));
    EXPECT_TRUE(project.find("$(touch PWNED).c"));
    ASSERT_EQ(PrjSaveProject(project.window), 0);
    // With -B make treats every target as out of date, so the plan lists the compile commands even
    // if objects already exist.
    std::string plan = project.makeN("-B app");
    EXPECT_NE(plan.find("a b.c"), std::string::npos) << plan;
    EXPECT_NE(plan.find("$(touch PWNED).c"), std::string::npos) << plan;
    // Plain make builds the program from them (run fails the test else).
    run("cd '" + project.dir + "' && make -B -f app.mak app 2>&1");
    EXPECT_EQ(access((project.dir + "/app").c_str(), X_OK), 0);
    // These files would appear if a shell had run part of a name: PWNED if $(touch PWNED) were
    // taken as a command substitution, PWNED2.c if the text after the semicolon were run as a
    // command of its own.
    for (const char *made : {"PWNED", "PWNED2.c", "touch"})
        EXPECT_FALSE(access((project.dir + "/" + made).c_str(), F_OK) == 0) << made;
}

TEST(AddFilesDialog, NewSourceThroughTheDialogJoinsItsTarget)
{
    Project project;
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    project.select({project.children(app)[0]});
    std::string typed;
    {
        Driver driver("Create new node(s) for `app'",
                      {[](Widget dlg) { typeText(named(dlg, "name").at(0), "extra.h"); },
                       [&typed](Widget dlg) {
                           // The name was typed with the suffix .h, so choosing C has to replace a
                           // suffix and not merely append one: extra.h becomes extra.c.
                           chooseType(named(dlg, "type").at(0), "C");
                           typed = fieldText(named(dlg, "name").at(0));
                           TvtScreenshot(XtDisplay(dlg), XtWindow(XtParent(dlg)), "prj_addfiles_source");
                           pressOk(dlg);
                       }});
        EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    }
    EXPECT_EQ(typed, "extra.c") << "the suffix follows the type chosen";
    // The command leaves the new node as the current one, which gives a way to reach it without
    // knowing where in the tree it was put.
    NodeItem *current = PrjGetCurrentNode(project.window);
    ASSERT_TRUE(current);
    EXPECT_STREQ(current->label, "extra.c");
    EXPECT_EQ(PrjNodeGetParent(current), app);
    project.expectMakeAgrees();
    EXPECT_NE(project.makeN("-B app").find("extra.c"), std::string::npos);
}

// Calls the dialog function directly, with one dropped file and Move preset, then switches to
// Link. The step reads the explanation before and after the switch, so both texts come from the
// same dialog.
TEST(AddFilesDialog, DroppedFilesMoveBlinksLinkKeepsTheDestination)
{
    Project project;
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    std::string dropped = project.dir + "/dropped.c";
    std::string explanation, linkExplanation;
    // Starts as True so that the check fails if the step never reaches the line that reads the
    // destination's sensitivity.
    Boolean destinationOnWithLink = True;
    // Name and destination are allocated with Xt because the dialog takes them by pointer and the
    // test releases them with XtFree at the end, whichever string is there by then.
    char *name = XtNewString(dropped.c_str());
    char *destination = XtNewString("$(TARGET_DIR)/nowhere");
    // The value 2 stands for Move here, as the first explanation shows, and Link comes back as 1.
    // These are not the positions in the box, where Link is entry 2 counted from 0.
    int moveCopyLink = 2;
    AddFilesResult *results = nullptr;
    int count = 0;
    {
        auto chooseLink = [&](Widget dlg) {
            explanation = fieldText(named(dlg, "explanation").at(0));
            TvtScreenshot(XtDisplay(dlg), XtWindow(XtParent(dlg)), "prj_addfiles_move");
            Widget box = named(dlg, "moveCopyLink").at(0);
            XmString link = XmStringCreateLocalized(const_cast<char *>("Link"));
            XmComboBoxSelectItem(box, link);
            XmStringFree(link);
            XmComboBoxCallbackStruct cb{};
            cb.reason = XmCR_SELECT;
            cb.item_position = 2;
            XtCallCallbacks(box, XmNselectionCallback, &cb);
            XtVaSetValues(box, XmNselectedPosition, 2, NULL);
            linkExplanation = fieldText(named(dlg, "explanation").at(0));
            destinationOnWithLink = XtIsSensitive(named(dlg, "destination").at(0));
        };
        Driver driver("Add files", {chooseLink, pressOk});
        count = PrjAddFilesDialog(project.window, app, "Add files", 3, nullptr, nullptr, &moveCopyLink, &name, 1,
                                  &destination, project.dir.c_str(), "", "", &results);
    }
    EXPECT_EQ(explanation, "File(s) will be copied to destination path and REMOVED.");
    EXPECT_EQ(linkExplanation, "Project will be use original file(s).");
    EXPECT_FALSE(destinationOnWithLink);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(moveCopyLink, 1);
    EXPECT_STREQ(results[0].path, dropped.c_str());
    EXPECT_STREQ(destination, "$(TARGET_DIR)/nowhere") << "Link leaves the destination unexpanded";
    struct stat st;
    EXPECT_NE(stat((project.dir + "/nowhere").c_str(), &st), 0) << "and creates no directory";
    // The result is released in two parts: first what the entry owns, then the array that holds
    // the entries.
    PrjFreeAddFilesResult(&results[0]);
    XtFree(reinterpret_cast<char *>(results));
    XtFree(destination);
    XtFree(name);
}

// Puts commands that use two tools the project lacks into two rows, cancels the tool question once
// and then answers it. The chooser is asked for LD at each OK and not for LEX, yet both must be
// among the project's tools at the end.
TEST(AddFilesDialog, NeededToolsAskedOnceCancelKeepsTheDialogOpen)
{
    Project project;
    ProjectWindow *window = project.window;
    // Gives the project the tools that the rest of its makefile may need, so that the names
    // recorded later come from the commands typed in the dialog.
    for (const char *name : {"MAKE", "CC", "AR"})
        PrjAddTool(window, IDECfgGetToolByName(appConfig->tools, appConfig->toolCount, name));
    static std::vector<std::string> offered;
    // What the chooser answers: -1 is a cancel, 0 takes the first alternative. It is static for
    // the same reason as offered, and a step changes it while the dialog is open.
    static int pick;
    offered.clear();
    pick = -1;
    prjChooseAlternativeToolsProc = [](Widget, const char *macro, IDECfgTool **, int) {
        offered.push_back(macro);
        return pick;
    };
    auto hasTool = [window](const char *name) {
        for (int i = 0; i < window->toolCount; i++)
            if (!strcmp(window->tools[i]->name, name))
                return true;
        return false;
    };
    NodeItem *root = window->rootNode;
    project.select({project.children(root)[0]});
    bool openAfterCancel = false;
    int rowsAfterAdd = 0;
    {
        const std::string title = "Create new target(s) in " + std::string(root->label);
        // Buttons are numbered from 1 here, so 3 presses the one at index 2, which is Add.
        auto press = [](Widget dlg, int number) {
            std::vector<Widget> areas = named(dlg, "xjtActionArea"), buttons;
            tvtCollectWidgets(areas.at(0), buttons, [](Widget w) { return XmIsPushButton(w); });
            tvtClickWidget(buttons.at(size_t(number - 1)));
        };
        Driver driver(title, {[](Widget dlg) { typeText(named(dlg, "name").at(0), "one"); },
                              [&press](Widget dlg) {
                                  // Both rows name $(LD) and $(LEX), the second by the copy Add makes.
                                  XmTextSetString(named(dlg, "xjtFixedText").at(0),
                                                  const_cast<char *>("$(LEX) scan.l\n$(LD) -o one one.o"));
                                  press(dlg, 3);
                              },
                              [&rowsAfterAdd](Widget dlg) {
                                  // Counted before the new row's name is typed; two name fields
                                  // prove that Add made a row.
                                  rowsAfterAdd = int(named(dlg, "name").size());
                                  typeText(named(dlg, "name").back(), "two");
                              },
                              pressOk,
                              [&](Widget dlg) {
                                  openAfterCancel = true;
                                  // Has to be set before OK is pressed, since the press leads to
                                  // the chooser asking again.
                                  pick = 0;
                                  pressOk(dlg);
                              }});
        EXPECT_EQ(PrjNewTargetsCommand(nullptr, window, nullptr), 1);
    }
    // Taken down before the first ASSERT below, which could leave the test early and keep this
    // hook in place for the tests that follow.
    prjChooseAlternativeToolsProc = nullptr;
    EXPECT_EQ(rowsAfterAdd, 2);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(offered, (std::vector<std::string>{"LD", "LD"})) << "once for each OK, not once per row";
    EXPECT_TRUE(hasTool("LD"));
    EXPECT_TRUE(hasTool("LEX"));
    ASSERT_TRUE(project.find("one"));
    ASSERT_TRUE(project.find("two"));
    project.expectMakeAgrees();
}

// The first half gives two rows their layout with one click on the column title and checks that
// each target got directories named after itself. The second half compares pictures of the
// explanation text to see the blinking start and stop.
TEST(AddFilesDialog, ColumnTitleSetsEveryRowAndMoveBlinksUntilClicked)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    project.select({project.children(root)[0]});
    {
        const std::string title = "Create new target(s) in " + std::string(root->label);
        Driver driver(title, {[](Widget dlg) { typeText(named(dlg, "name").at(0), "foo"); },
                              [](Widget dlg) {
                                  std::vector<Widget> areas = named(dlg, "xjtActionArea"), buttons;
                                  tvtCollectWidgets(areas.at(0), buttons, [](Widget w) { return XmIsPushButton(w); });
                                  tvtClickWidget(buttons.at(2)); // Add
                              },
                              [](Widget dlg) { typeText(named(dlg, "name").back(), "bar"); },
                              [](Widget dlg) {
                                  // The layout column is the last flag column.
                                  tvtClickWidget(named(dlg, "flagTitle").back());
                              },
                              pressOk});
        EXPECT_EQ(PrjNewTargetsCommand(nullptr, project.window, nullptr), 1);
    }
    for (const char *name : {"foo", "bar"}) {
        NodeItem *node = project.find(name);
        ASSERT_TRUE(node) << name;
        char sources[PRJ_PATH_MAX] = "", includes[PRJ_PATH_MAX] = "", objects[PRJ_PATH_MAX] = "";
        // Fills all three buffers, each of PRJ_PATH_MAX bytes. The paths are searched for the
        // layout part, so a leading directory in them does not matter.
        PdbGetTargetDirs(project.window->model, node->modelId, sources, includes, objects);
        EXPECT_NE(std::string(sources).find(std::string(name) + "-dir/Sources"), std::string::npos) << sources;
        EXPECT_NE(std::string(objects).find(std::string(name) + "-dir/Objects"), std::string::npos) << objects;
    }
    project.expectMakeAgrees();

    // Move: the word REMOVED blinks (the explanation's pixels change
    // between two looks 450 ms apart) until a click in the text.
    NodeItem *app = project.find("app");
    char *name = XtNewString((project.dir + "/src/main.c").c_str());
    char *destination = nullptr;
    int moveCopyLink = 2;
    AddFilesResult *results = nullptr;
    // Static so that the steps can reach the array without capturing it. The entries start out
    // null and are set back to null after use.
    static XImage *looks[4];
    // Builds a step that stores picture i of the explanation as it is on the screen at that tick.
    auto look = [](int i) {
        return [i](Widget dlg) {
            Widget text = named(dlg, "explanation").at(0);
            Dimension w = 0, h = 0;
            XtVaGetValues(text, XmNwidth, &w, XmNheight, &h, NULL);
            looks[i] = XGetImage(XtDisplay(text), XtWindow(text), 0, 0, w, h, AllPlanes, ZPixmap);
        };
    };
    // Compares whole rows of pixels, with bytes_per_line covering any padding. A missing picture
    // counts as different from everything, so the check after the click also needs both pictures
    // to exist.
    auto same = [](XImage *a, XImage *b) {
        return a && b && a->height == b->height &&
               !memcmp(a->data, b->data, size_t(a->bytes_per_line) * size_t(a->height));
    };
    auto idle = [](Widget) {};
    {
        // An idle step stands for one tick of 150 ms. Pictures 0 and 1 are steps 0 and 3, so three
        // ticks lie between them; pictures 2 and 3 are steps 6 and 9, the same distance apart,
        // after the click in step 4 and one tick for it to take effect.
        Driver driver("Drop", {look(0), idle, idle, look(1),
                               [](Widget dlg) { tvtClickWidget(named(dlg, "explanation").at(0)); }, idle, look(2),
                               idle, idle, look(3), [](Widget dlg) {
                                   TvtScreenshot(XtDisplay(dlg), XtWindow(XtParent(dlg)), "prj_addfiles_drop");
                                   pressOk(dlg);
                               }});
        EXPECT_EQ(PrjAddFilesDialog(project.window, app, "Drop", 3, nullptr, nullptr, &moveCopyLink, &name, 1,
                                    &destination, project.dir.c_str(), "", "", &results),
                  1);
    }
    EXPECT_FALSE(same(looks[0], looks[1])) << "REMOVED blinks";
    EXPECT_TRUE(same(looks[2], looks[3])) << "and stops after a click";
    // The loop variable is a reference to the pointer, so that the null written after
    // XDestroyImage lands in the static array.
    for (XImage *&i : looks) {
        if (i)
            XDestroyImage(i);
        i = nullptr;
    }
    EXPECT_EQ(moveCopyLink, 2);
    EXPECT_STREQ(destination, project.dir.c_str());
    if (results)
        PrjFreeAddFilesResult(&results[0]);
    XtFree(reinterpret_cast<char *>(results));
    XtFree(destination);
    XtFree(name);
}

TEST(AddFilesDialog, DestinationExpandedAndCreatedSeparatorTakesTheTypeAbove)
{
    Project project;
    static std::vector<std::string> questions;
    questions.clear();
    // Keeps the project's strict hook, which would fail the test on the question about creating
    // the directory; it is put back once the dialog is done.
    PrjConditProc saved = prjConditProc;
    prjConditProc = [](Widget, const char *, int, const char *text) {
        if (!isRewriteNotice(text))
            questions.push_back(text);
        return 1;
    };
    NodeItem *root = project.window->rootNode;
    project.select({project.children(root)[0]});
    int separator = 0, selectedAfter = 0;
    {
        const std::string title = "Create new target(s) in " + std::string(root->label);
        Driver driver(title, {[](Widget dlg) { typeText(named(dlg, "name").at(0), "deep"); },
                              [&](Widget dlg) {
                                  Widget box = named(dlg, "type").at(0), list = nullptr;
                                  XtVaGetValues(box, XmNlist, &list, NULL);
                                  XmStringTable items = nullptr;
                                  int count = 0;
                                  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, NULL);
                                  // Stops at the first entry that begins with an equals sign, the
                                  // mark of a separator. The value kept counts from 1, so 0 still
                                  // means none found.
                                  for (int i = 0; i < count && !separator; i++) {
                                      char *text = nullptr;
                                      if (XmStringGetLtoR(items[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) &&
                                          text && text[0] == '=')
                                          separator = i + 1;
                                      XtFree(text);
                                  }
                                  // The separator must have an entry above it, or there would be
                                  // nothing for the selection to move to.
                                  ASSERT_GT(separator, 1);
                                  XmComboBoxCallbackStruct cb{};
                                  cb.reason = XmCR_SELECT;
                                  // The callback counts from 0: a separator that is fifth in the
                                  // list is passed as 4, and the selection read back should be 3,
                                  // the entry just above.
                                  cb.item_position = separator - 1;
                                  XtCallCallbacks(box, XmNselectionCallback, &cb);
                                  // Nothing here sets the selection itself, so the position read
                                  // now is the work of the dialog's callback.
                                  XtVaGetValues(box, XmNselectedPosition, &selectedAfter, NULL);
                                  XmTextFieldSetString(named(dlg, "destination").at(0),
                                                       const_cast<char *>("$(PROJECT_DIR)/made/deeper"));
                              },
                              pressOk});
        EXPECT_EQ(PrjNewTargetsCommand(nullptr, project.window, nullptr), 1);
    }
    prjConditProc = saved;
    EXPECT_EQ(selectedAfter, separator - 2) << "a separator selects the entry above it (counted from 0)";
    ASSERT_EQ(questions.size(), 1u) << "the directory is made after asking";
    struct stat st;
    EXPECT_EQ(stat((project.dir + "/made/deeper").c_str(), &st), 0);
    NodeItem *node = PrjGetCurrentNode(project.window);
    ASSERT_TRUE(node && node->label);
    // An rfind from position 0 that returns 0 is a prefix test. The label is relative to the
    // project directory, as the stable path below confirms by putting that directory in front.
    EXPECT_EQ(std::string(node->label).rfind("made/deeper/deep", 0), 0u) << node->label;
    char buffer[PRJ_PATH_MAX];
    EXPECT_EQ(std::string(PrjNodeStablePath(buffer, node)), project.dir + "/" + node->label);
    project.expectMakeAgrees();
}

TEST(AddFilesDialog, AddAsIncludeMovesTheDestinationCancelReturnsNothing)
{
    Project project;
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    char *destination = nullptr;
    AddFilesResult *results = nullptr;
    // Each step notes the destination before it flips the include flag, so the effect of a flip is
    // seen one tick later, in the next step's note.
    std::vector<std::string> seen;
    int flagColumns = 0;
    // The destination is a combo box here, so the text is read from the text field inside it.
    auto destinationText = [](Widget dlg) {
        Widget box = named(dlg, "destination").at(0), field = nullptr;
        XtVaGetValues(box, XmNtextField, &field, NULL);
        return fieldText(field);
    };
    auto flip = [&](Widget dlg) {
        tvtClickWidget(named(dlg, "flag0").at(0));
    };
    auto note = [&](Widget dlg) { seen.push_back(destinationText(dlg)); };
    {
        Driver driver("Sources", {[&](Widget dlg) {
                                      flagColumns = int(named(dlg, "flagTitle").size());
                                      note(dlg);
                                      flip(dlg);
                                  },
                                  [&](Widget dlg) {
                                      note(dlg);
                                      flip(dlg);
                                  },
                                  note,
                                  [](Widget dlg) {
                                      std::vector<Widget> areas = named(dlg, "xjtActionArea"), buttons;
                                      tvtCollectWidgets(areas.at(0), buttons,
                                                        [](Widget w) { return XmIsPushButton(w); });
                                      tvtClickWidget(buttons.at(1)); // Cancel
                                  }});
        EXPECT_EQ(PrjAddFilesDialog(project.window, app, "Sources", 1, AppFileTypeByName("C"), nullptr, nullptr,
                                    nullptr, 0, &destination, (project.dir + "/t").c_str(),
                                    (project.dir + "/t/src").c_str(), (project.dir + "/t/inc").c_str(), &results),
                  0);
    }
    EXPECT_EQ(flagColumns, 1) << "without a back end only the include column";
    // Flipping the flag off does not bring back the destination the dialog opened with: it goes
    // from the project directory to Includes and then to Sources.
    EXPECT_EQ(seen, (std::vector<std::string>{"$(PROJECT_DIR)", "$(TARGET_DIR)/Includes", "$(TARGET_DIR)/Sources"}));
    EXPECT_EQ(results, nullptr);
    XtFree(destination);
}

// New Source as the menu opens it: letters typed in the Type box pick the
// header type (the name follows with its suffix), and the destination's
// Browse takes the directory chosen in the path chooser.
TEST(AddFilesDialog, TypingPicksTheTypeAndBrowseChoosesTheDestination)
{
    Project project;
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    project.select({project.children(app)[0]});
    std::string sub = project.dir + "/chosen";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    std::string shownType, name, destination;
    auto comboText = [](Widget box) {
        Widget field = nullptr;
        XtVaGetValues(box, XmNtextField, &field, NULL);
        return fieldText(field);
    };
    {
        // Declared before both Drivers, which refer to it from their steps, so it is destroyed
        // after them.
        bool chosen = false;
        // Two Drivers run side by side, each waiting for its own title. This one starts its count
        // now although the path chooser opens later, from a step of the other.
        Driver chooser("Select Path", {[&sub, &chosen](Widget dlg) {
                           XmTextSetString(PrjSelectPathWidgets()->text, const_cast<char *>(sub.c_str()));
                           prjClick(prjDeskButton(dlg, 0));
                           chosen = true;
                       }});
        Driver driver("Create new node(s) for `app'",
                      {[](Widget dlg) { typeText(named(dlg, "name").at(0), "extra"); },
                       [](Widget dlg) { typeText(named(dlg, "type").at(0), "head"); },
                       [&](Widget dlg) {
                           shownType = comboText(named(dlg, "type").at(0));
                           name = fieldText(named(dlg, "name").at(0));
                           TvtScreenshot(XtDisplay(dlg), XtWindow(XtParent(dlg)), "prj_addfiles_typeahead");
                           tvtClickWidget(named(dlg, "browse").at(0));
                       },
                       [&](Widget dlg) {
                           // The click on Browse may still be on its way, and
                           // OK is not taken while the chooser is up.
                           if (!chosen || tvtShownDialog(xjtTopLevel, "Select Path")) {
                               // The lambda refers to the Driver it is being passed to. That works
                               // because it first runs from a timer, after the Driver has been
                               // constructed.
                               driver.again = true;
                               return;
                           }
                           destination = comboText(named(dlg, "destination").at(0));
                           pressOk(dlg);
                       }});
        EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    }
    EXPECT_EQ(shownType, "Header file");
    EXPECT_EQ(name, "extra.h") << "the suffix follows the type typed";
    EXPECT_EQ(destination, sub);
    EXPECT_TRUE(access((sub + "/extra.h").c_str(), F_OK) == 0);
    NodeItem *current = PrjGetCurrentNode(project.window);
    ASSERT_TRUE(current);
    EXPECT_STREQ(current->label, "chosen/extra.h");
}

// The template shown in the first row's template column.
std::string templateShown(Widget dlg)
{
    std::string shown;
    XmString label = nullptr;
    XtVaGetValues(named(dlg, "None").at(0), XmNlabelString, &label, NULL);
    for (auto &seg : tvtSegments(label))
        shown += seg.text;
    XmStringFree(label);
    return shown;
}

// The text of the project's new file fresh.c ("" without that node).
std::string freshText(Project &project)
{
    NodeItem *fresh = project.find("fresh.c");
    EXPECT_TRUE(fresh);
    if (!fresh)
        return "";
    char path[PRJ_PATH_MAX];
    // Reads the file byte for byte, blanks and newlines included; a file that cannot be opened
    // gives an empty string, which the callers' comparisons then reject.
    std::ifstream in(PrjNodeStablePath(path, fresh));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The template column shows the default template of the row's type (the
// project's here), and the new file starts as that template expanded.
TEST(AddFilesDialog, NewSourceStartsFromTheDefaultTemplateOfItsType)
{
    Project project;
    mkdir((project.dir + "/Templates").c_str(), 0755);
    // The stream is a temporary, closed at the end of the statement, so the template is completely
    // on disk before the dialog looks for it.
    std::ofstream(project.dir + "/Templates/c.tpl") << "/* $(PROJECT_NAME): $@ */\n";
    std::ofstream(project.dir + "/Templates/Templates.index") << "[C source]\nFile=c.tpl\nType=*C\n";
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    project.select({project.children(app)[0]});
    std::string shown;
    {
        Driver driver("Create new node(s) for `app'",
                      {[](Widget dlg) { typeText(named(dlg, "name").at(0), "fresh.c"); },
                       [&shown](Widget dlg) {
                           chooseType(named(dlg, "type").at(0), "C");
                           shown = templateShown(dlg);
                           pressOk(dlg);
                       }});
        EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    }
    EXPECT_EQ(shown, "C source");
    std::string text = freshText(project);
    // Shows both variables expanded: $(PROJECT_NAME) became the project's name and $@ the name of
    // the new file.
    EXPECT_EQ(text, std::string("/* ") + project.window->name + ": fresh.c */\n");
}

// The template column's button opens the Templates Binding dialog for the
// row's type; the template double-clicked there is the one the new file
// starts from.
TEST(AddFilesDialog, TemplateButtonChoosesAnotherTemplate)
{
    Project project;
    mkdir((project.dir + "/Templates").c_str(), 0755);
    std::ofstream(project.dir + "/Templates/c.tpl") << "/* default */\n";
    std::ofstream(project.dir + "/Templates/o.tpl") << "/* other $@ */\n";
    // Both templates are for C, but only the first has the star before its type. Choosing Other
    // therefore shows that the button's choice replaces the default.
    std::ofstream(project.dir + "/Templates/Templates.index")
        << "[C source]\nFile=c.tpl\nType=*C\n[Other]\nFile=o.tpl\nType=C\n";
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    project.select({project.children(app)[0]});
    AppFileType *c = AppFileTypeByName("C");
    ASSERT_TRUE(c && c->description);
    std::string shown;
    {
        // The templates dialog belongs to the project window: it is looked
        // for there while the add-files dialog waits for it.
        struct Chooser {
            Widget shell;
            std::string title;
            bool done = false;
            int ticks = 0;
            XtIntervalId timer = 0;
            // Looks for the dialog every 100 ms and gives up after about 10 s. Once the dialog is
            // found it acts a single time and does not re-arm, whether or not the template was
            // there.
            static void tick(XtPointer closure, XtIntervalId *)
            {
                auto *self = static_cast<Chooser *>(closure);
                self->timer = 0;
                if (Widget dlg = tvtShownDialog(self->shell, self->title.c_str())) {
                    // Records that the dialog appeared, even if the template is then not found;
                    // that case is reported on its own.
                    self->done = true;
                    std::vector<Widget> lists;
                    tvtCollectWidgets(dlg, lists, [](Widget w) { return XmIsList(w); });
                    // The dialog may hold more than one list, so each is searched until one has
                    // the entry and shows it on the screen; XmListPosToBounds fails for an item
                    // scrolled out of view.
                    for (Widget list : lists) {
                        XmString other = XmStringCreateLocalized(const_cast<char *>("Other"));
                        int at = XmListItemPos(list, other);
                        XmStringFree(other);
                        Position x = 0, y = 0;
                        Dimension w = 0, h = 0;
                        if (at > 0 && XmListPosToBounds(list, at, &x, &y, &w, &h)) {
                            // Two clicks at the same spot, halfway down the entry, make the double
                            // click that chooses the template.
                            TvtClick(XtDisplay(list), XtWindow(list), x + 10, y + h / 2);
                            TvtClick(XtDisplay(list), XtWindow(list), x + 10, y + h / 2);
                            return;
                        }
                    }
                    ADD_FAILURE() << "no template Other";
                } else if (++self->ticks < 100)
                    self->timer = XtAppAddTimeOut(tvtApp(), 100, tick, self);
            }
            ~Chooser()
            {
                if (timer)
                    XtRemoveTimeOut(timer);
            }
        } chooser{project.window->w.shell, std::string("Templates: ") + c->description};
        // Armed only now because the timer needs the address of the finished object. The add-files
        // wait also serves this timer, so the two dialogs are driven together.
        chooser.timer = XtAppAddTimeOut(tvtApp(), 100, Chooser::tick, &chooser);
        Driver driver("Create new node(s) for `app'",
                      {[](Widget dlg) { typeText(named(dlg, "name").at(0), "fresh.c"); },
                       [](Widget dlg) {
                           chooseType(named(dlg, "type").at(0), "C");
                           tvtClickWidget(named(dlg, "None").at(0));
                       },
                       [](Widget) {}, [](Widget) {}, [](Widget) {},
                       [&shown](Widget dlg) {
                           shown = templateShown(dlg);
                           pressOk(dlg);
                       }});
        EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
        EXPECT_TRUE(chooser.done);
    }
    EXPECT_EQ(shown, "Other");
    std::string text = freshText(project);
    EXPECT_EQ(text, "/* other fresh.c */\n");
}
