// The environment and project macros dialogs on the test display, driven
// with synthesised keys and clicks from inside their own waits; the
// macros are held against make itself.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/Text.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "prj_desk_driver.h"
#include "prj_window_fixture.h"
#include "prjenv.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "toolkit/dialogs.h"
#include "toolkit/idecfg.h"

// Scripts modal variable editors and checks what they leave behind. A test builds a PrjDeskDriver
// from a dialog title and a list of steps before it calls the PrjEdit function, because that call
// returns only when a step has closed the dialog. Steps copy what the dialog shows into the test's
// locals, which are compared after the call. The program's environment is a static array reached
// through prjEnvironmentProc and prjSetEnvironmentProc, set before the dialog opens and cleared
// before the test ends. Small helpers turn null-terminated Xt arrays into string vectors and back,
// so contents compare by value.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

using Strings = std::vector<std::string>;

// The result and its strings come from the Xt allocator, so the caller releases them with
// freeArray and not with free or delete.
char **xtArray(const Strings &entries)
{
    // The extra zeroed slot is the terminating null that strings and freeArray stop at: two
    // entries take three slots.
    auto **out = reinterpret_cast<char **>(XtCalloc(entries.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < entries.size(); i++)
        out[i] = XtNewString(entries[i].c_str());
    return out;
}

// Copies the entries, so the result stays valid after the array is freed; a null array gives an
// empty vector.
Strings strings(char *const *array)
{
    Strings out;
    for (char *const *e = array; e && *e; e++)
        out.push_back(*e);
    return out;
}

void freeArray(char **array)
{
    for (char **e = array; e && *e; e++)
        XtFree(*e);
    XtFree(reinterpret_cast<char *>(array));
}

Widget list() { return PrjVariablesDialogWidgets()->list; }
Widget editor() { return PrjVariablesDialogWidgets()->editor; }

// Walks the nodes in the tree's own order without sorting, so comparing the result also checks the
// order of the rows.
Strings listed()
{
    Strings out;
    for (t_node *n = XmPrjTreeGetFirstNode(list()); n; n = XmPrjTreeGetNextNode(list(), n))
        out.push_back(XmPrjTreeGetNameItem(list(), n));
    return out;
}

std::string editorText()
{
    // XmTextGetString hands over an allocated copy, so it is released with XtFree once the
    // std::string holds the text.
    char *text = XmTextGetString(editor());
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

std::string selectedName()
{
    t_node *n = XmPrjTreeGetSelectedItem(list());
    // With nothing selected the name is empty, so a test that joins name and value would see
    // "=value".
    return n ? XmPrjTreeGetNameItem(list(), n) : "";
}

// Clicks the list's row of NAME.
void clickItem(const char *name)
{
    for (t_node *n = XmPrjTreeGetFirstNode(list()); n; n = XmPrjTreeGetNextNode(list(), n))
        if (!strcmp(XmPrjTreeGetNameItem(list(), n), name)) {
            XRectangle box;
            // The click needs the row's current place in the list window. It lands 8 pixels in
            // from the left and halfway down: a box at y 40 with height 20 is clicked at y 50.
            ASSERT_TRUE(XmPrjTreeGetItemBox(list(), n, &box)) << name;
            TvtClick(XtDisplay(list()), XtWindow(list()), box.x + 8, box.y + box.height / 2);
            return;
        }
    ADD_FAILURE() << "no item " << name;
}

// Steps that press New... and answer the prompt with TEXT.
std::vector<PrjDeskDriver::Step> newItem(const std::string &text, std::unique_ptr<PrjDeskDriver> &prompt,
                                         Widget root = xjtTopLevel)
{
    // The step runs after newItem has returned, so text and root are captured by value. The prompt
    // is held by reference, so the caller's pointer must outlive the dialog.
    return {[&prompt, text, root](Widget d) {
        // The prompt's driver has to exist before New... is pressed, so that it is already waiting
        // when the prompt appears. It is kept in the caller's pointer because it must live on
        // after this step ends.
        prompt = std::make_unique<PrjDeskDriver>(
            root, "New Item",
            std::vector<PrjDeskDriver::Step>{[text](Widget p) {
                                                 std::vector<Widget> texts;
                                                 tvtCollectWidgets(p, texts, [](Widget w) { return XmIsText(w) != 0; });
                                                 ASSERT_FALSE(texts.empty());
                                                 XmTextSetString(texts[0], const_cast<char *>(text.c_str()));
                                             },
                                             [](Widget p) { prjClick(prjDeskButton(p, 0)); }});
        prjClick(prjDeskButton(d, 2));
    }};
}

// Joins two scripts in order, so that newItem's step can stand between literal lists of steps.
std::vector<PrjDeskDriver::Step> operator+(std::vector<PrjDeskDriver::Step> a, std::vector<PrjDeskDriver::Step> b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// New, change, Delete and OK; a duplicate name refused; entries the
// editor hides come back unchanged; Cancel leaves the array alone and the
// last selection comes back.
TEST(VariablesDialog, EditsTheListAndKeepsHiddenEntries)
{
    tvtApp();
    char **array = xtArray({"PATH=/usr/bin", "B=2", "_XJT_DISPLAY=:9", "A=1", "NOEQUAL", "_TarvelHome=/h",
                            "_VARN_PORT=9190"});
    Strings shownAtStart, afterNew;
    std::string firstValue, valueOfB, selectedAfterNew;
    std::unique_ptr<PrjDeskDriver> prompt1, prompt2;
    // The script changes A and moves to B, adds NAME, tries a second A, deletes B and ends on NAME
    // with OK. The empty steps give the prompt and the message time to come and go before the next
    // look at the list.
    PrjDeskDriver driver(
        xjtTopLevel, "Tarvel Environment",
        std::vector<PrjDeskDriver::Step>{[&](Widget) {
                                             shownAtStart = listed();
                                             firstValue = editorText();
                                             // The new text is never confirmed by a button:
                                             // selecting B straight afterwards must store it,
                                             // which the final A=one proves.
                                             XmTextSetString(editor(), const_cast<char *>("one"));
                                             clickItem("B");
                                         },
                                         [&](Widget) { valueOfB = editorText(); }} +
            newItem("  NAME =  some value ", prompt1) +
            std::vector<PrjDeskDriver::Step>{[](Widget) {}, [](Widget) {},
                                             [&](Widget) {
                                                 afterNew = listed();
                                                 selectedAfterNew = selectedName() + "=" + editorText();
                                             }} +
            newItem("A = again", prompt2) +
            std::vector<PrjDeskDriver::Step>{[](Widget) {}, [](Widget) {}, [](Widget) {}, [](Widget) { clickItem("B"); },
                                             [](Widget d) { prjClick(prjDeskButton(d, 3)); },
                                             [](Widget d) {
                                                 TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_environment");
                                                 clickItem("NAME");
                                             },
                                             [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    // The dialog is the program's environment editor here.
    static char **program;
    // The hooks are lambdas without captures, so they can reach the array only through a static
    // variable. From here on program owns it.
    program = array;
    prjEnvironmentProc = [] { return program; };
    prjSetEnvironmentProc = [](char *const *entries) {
        // The old array goes before the new entries are copied, so entries must not be program
        // itself or share its strings.
        freeArray(program);
        program = xtArray(strings(entries));
    };
    int answer = 0;
    std::string duplicate = tvtDialogDuring([&] { answer = PrjEditEnvironment(xjtTopLevel, nullptr); });
    ASSERT_EQ(answer, 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(shownAtStart, (Strings{"A", "B", "PATH"})) << "sorted, hidden and '='-less entries left out";
    EXPECT_EQ(firstValue, "1");
    EXPECT_EQ(valueOfB, "2");
    EXPECT_EQ(afterNew, (Strings{"A", "B", "NAME", "PATH"}));
    EXPECT_EQ(selectedAfterNew, "NAME=some value");
    EXPECT_NE(duplicate.find("Item `A' already exists."), std::string::npos) << duplicate;
    // The shown entries come first in sorted order, then the hidden ones in the order they were
    // given. B was deleted, and NOEQUAL is dropped because it has no '='.
    EXPECT_EQ(strings(program),
              (Strings{"A=one", "NAME=some value", "PATH=/usr/bin", "_XJT_DISPLAY=:9", "_TarvelHome=/h",
                       "_VARN_PORT=9190"}));

    // Cancel: nothing changes, and the item selected at the last close is
    // selected again.
    std::string reselected;
    // Deletes the selected NAME before pressing Cancel, so the unchanged array shows that a real
    // edit was thrown away.
    PrjDeskDriver cancel(xjtTopLevel, "Tarvel Environment",
                         {[&](Widget d) {
                             reselected = selectedName() + "=" + editorText();
                             prjClick(prjDeskButton(d, 3));
                         },
                          [](Widget d) { prjClick(prjDeskButton(d, 1)); }});
    Strings before = strings(program);
    EXPECT_EQ(PrjEditEnvironment(xjtTopLevel, nullptr), 0);
    EXPECT_EQ(reselected, "NAME=some value");
    EXPECT_EQ(strings(program), before);

    // Only hidden entries: the warning, and OK gives them back.
    char **hidden = xtArray({"_XJT_A=1", "_VARN_B=2"});
    // This editor works on the array passed by address and not through the hooks, so hidden is
    // read again after the call and freed from there.
    PrjDeskDriver empty(xjtTopLevel, "Only Hidden", {[](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    EXPECT_EQ(tvtDialogDuring([&] { answer = PrjEditVariables(xjtTopLevel, "Only Hidden", &hidden); }),
              "No variables found.");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(strings(hidden), (Strings{"_XJT_A=1", "_VARN_B=2"}));
    freeArray(hidden);
    freeArray(program);
    prjEnvironmentProc = nullptr;
    prjSetEnvironmentProc = nullptr;
}

// A project's environment is merged over the program's: its entries
// replace the program's of the same name.
TEST(VariablesDialog, ProjectEnvironmentMergesOverTheProgram)
{
    prjtest::OpenedProject project("macros");
    project.open("app.mak");
    ProjectWindow *window = project.window;
    static char **program;
    program = xtArray({"CC=cc", "HOME=/home/u", "PATH=/bin"});
    prjEnvironmentProc = [] { return program; };
    PrjDeskDriver driver(xjtTopLevel, "Project Environment",
                         std::vector<PrjDeskDriver::Step>{} + [&] {
                             // Static because the step keeps a reference to this pointer and runs
                             // long after the lambda around it has returned.
                             static std::unique_ptr<PrjDeskDriver> prompt;
                             return newItem("CC=clang", prompt);
                         }() + std::vector<PrjDeskDriver::Step>{[](Widget) {}, [](Widget) {},
                                                                [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    // The project has no environment of its own yet.
    int answer = 0;
    EXPECT_EQ(tvtDialogDuring([&] { answer = PrjEditEnvironment(window->w.shell, window); }),
              "No variables found.");
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(strings(window->environment), Strings{"CC=clang"});
    // CC=clang takes the place of CC=cc, while HOME and PATH come through from the program's
    // environment.
    EXPECT_EQ(strings(window->mergedEnvironment), (Strings{"CC=clang", "HOME=/home/u", "PATH=/bin"}));
    prjEnvironmentProc = nullptr;
    // Frees the array of pointers but not its strings, then clears the field so that the window
    // keeps no dangling pointer.
    XtFree(reinterpret_cast<char *>(window->mergedEnvironment));
    window->mergedEnvironment = nullptr;
    freeArray(program);
}

// The project's macros without those of its tools: deleting CC keeps
// CCFLAGS, a value of several lines is edited as lines, a tool's macro is
// neither shown nor deleted, and a definition that refers to itself
// refuses the whole change.
TEST(VariablesDialog, ProjectMacros)
{
    prjtest::OpenedProject project("macros");
    project.open("app.mak");
    ProjectWindow *window = project.window;
    // A tool of the project named CCFLAGS makes the macro CCFLAGS.
    IDECfgTool tool{};
    tool.name = const_cast<char *>("CCFLAGS");
    IDECfgTool *tools[] = {&tool};
    // The window borrows an array on this function's stack, so its own tools are saved here and
    // put back at the end, before project is destroyed.
    IDECfgTool **savedTools = window->tools;
    int savedCount = window->toolCount;
    window->tools = tools;
    window->toolCount = 1;

    Strings shown;
    std::string cflags;
    PrjDeskDriver driver(xjtTopLevel, "Project Macros",
                         {[&](Widget) {
                              shown = listed();
                              clickItem("CFLAGS");
                          },
                          [&](Widget) {
                              cflags = editorText();
                              XmTextSetString(editor(), const_cast<char *>("-O2"));
                              clickItem("CC");
                          },
                          [](Widget d) { prjClick(prjDeskButton(d, 3)); },
                          [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    ASSERT_EQ(PrjEditMacros(window->w.shell, window), 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "CC"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "CFLAGS"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "CCFLAGS"), shown.end()) << "the tool's macro is left out";
    EXPECT_EQ(cflags, "-O0\n-g");
    EXPECT_TRUE(window->state & PRJ_CHANGED);
    // The parts are joined without a separator, so workingDir must already end in a slash.
    std::string working = std::string(window->model->workingDir) + window->model->projectName + ".wrk";
    // Make prints its database without running anything, and -R keeps its built-in variables out.
    // The searches start with a newline because "CFLAGS = " also occurs inside "CCFLAGS = ".
    std::string plan = prjtest::commandOutput("make -pnrR -f '" + working + "' 2>/dev/null");
    EXPECT_EQ(plan.find("\nCC = gcc"), std::string::npos) << "CC is gone";
    EXPECT_NE(plan.find("\nCCFLAGS = -Wall"), std::string::npos) << "CCFLAGS stays";
    EXPECT_NE(plan.find("\nCFLAGS = -O2"), std::string::npos);

    // CFLAGS = $(CFLAGS) -g refers to itself: refused, nothing changes.
    PrjDeskDriver loop(xjtTopLevel, "Project Macros",
                       {[&](Widget) { clickItem("CFLAGS"); },
                        [&](Widget d) {
                            XmTextSetString(editor(), const_cast<char *>("$(CFLAGS) -g"));
                            prjClick(prjDeskButton(d, 0));
                        }});
    // The accepted change above left this flag set; clearing it lets the later check tell whether
    // the refused one sets it again.
    window->state &= (unsigned char)~PRJ_CHANGED;
    // Starts at 1 so that the 0 expected below can only come from the call.
    int answer = 1;
    std::string error = tvtDialogDuring([&] { answer = PrjEditMacros(window->w.shell, window); });
    EXPECT_EQ(answer, 0);
    EXPECT_NE(error.find("CFLAGS"), std::string::npos) << error;
    EXPECT_FALSE(window->state & PRJ_CHANGED);
    // The value is read from the model itself, where -O2 from the first edit must have survived.
    // The returned string is the caller's to free.
    char *value = PdbGetMacroValue(window->model, "CFLAGS", 0);
    EXPECT_STREQ(value, "-O2");
    free(value);
    window->tools = savedTools;
    window->toolCount = savedCount;
}
