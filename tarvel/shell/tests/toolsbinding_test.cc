// The "Tools Binding" window on the test display: which tools a project's
// files use, removing an unused tool, replacing a compiler by an
// alternative that keeps the options both understand.
#include <gtest/gtest.h>

#include "cnf_testutil.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "toolkit/widgetutil.h"

#include <X11/IntrinsicP.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives the window through its real widgets while AppShowToolsBinding waits for it to close. The
// fixture reads a configuration, builds a project with four tools and two file types, and has the
// project's callbacks recorded in a Calls. show() starts a timer first and then opens the window;
// the timer finds the two tool lists and hands them to the test's script, which selects rows,
// clicks buttons and leaves through OK or Cancel. Once show() has returned, the tests compare its
// result, the recorded callbacks, the project's tools and its macros with what the script did.
const char kConfig[] = ".Version 1.053001\n"
                       ".Begin Tool MAKE, \"Make Utility\", m, make, MAKE\n.Compulsory ON\n.End\n"
                       ".Begin Tool CC, \"GNU C\", c, gcc, CC, CFLAGS\n.Begin Division Opt, o\n"
                       ".CheckButton Optimise, 0, 0, -O2, OFF\n.CheckButton Debug, 0, 1, -g, ON\n.End\n.End\n"
                       ".Begin Tool CLANG, \"Clang C\", c, clang, CC, CFLAGS\n.Begin Division Opt, o\n"
                       ".CheckButton Debug, 0, 1, -g, ON\n.CheckButton Optimise, 0, 0, -O2, OFF\n"
                       ".CheckButton Trace, 0, 2, -ftrace, ON\n.End\n.End\n"
                       ".Begin Tool LEX, Lex, l, flex, LEX\n.End\n"
                       ".Begin Tool FC, Fortran, f, gfortran, FC\n.End\n"
                       ".Begin Tool YACC, Yacc, y, bison, YACC\n.DependTools MAKE\n.End\n"
                       ".Begin Rule CompileC, c\n.Source C\n.Target OBJ\n.MakeCommand \"$(CC) -c $<\"\n.End\n"
                       ".Begin Rule Yacc, y\n.Source Y\n.Target C\n.MakeCommand \"$(YACC) $<\"\n.End\n"
                       ".Begin FileType C, \"C source\", \"\", *.c\n.DefaultRule CompileC\n.EditAction \"$(LEX) -v\"\n"
                       ".End\n"
                       ".Begin FileType Y, Grammar, \"\", *.y\n.DefaultRule Yacc\n.End\n";

// Searches depth first: the widget itself, then its popups, then its children. A widget being
// destroyed is skipped with everything below it, so a window that is closing is not taken for an
// open one.
Widget findWidget(Widget w, const char *name)
{
    if (!w || w->core.being_destroyed)
        return nullptr;
    if (!strcmp(XtName(w), name))
        return w;
    // Popup shells hang in popup_list and not among a composite's children, so without this loop a
    // dialog popped up from the top widget would not be found.
    for (Cardinal i = 0; i < w->core.num_popups; i++)
        if (Widget f = findWidget(w->core.popup_list[i], name))
            return f;
    // Only composite widgets have the composite part, so the cast below is valid only after this
    // test.
    if (XtIsComposite(w))
        for (Cardinal i = 0; i < reinterpret_cast<CompositeWidget>(w)->composite.num_children; i++)
            if (Widget f = findWidget(reinterpret_cast<CompositeWidget>(w)->composite.children[i], name))
                return f;
    return nullptr;
}

// The push button of the window labelled LABEL.
Widget buttonLabelled(Widget w, const char *label)
{
    if (!w || w->core.being_destroyed)
        return nullptr;
    if (XmIsPushButton(w)) {
        XmString s = nullptr;
        // Motif returns a copy of the label string here, which is why it is freed below whether or
        // not it matches.
        XtVaGetValues(w, XmNlabelString, &s, NULL);
        char *text = nullptr;
        XmStringGetLtoR(s, XmFONTLIST_DEFAULT_TAG, &text);
        // The comparison is made before the text is freed. A label that yields no text leaves the
        // pointer null and simply does not match.
        bool match = text && !strcmp(text, label);
        XtFree(text);
        XmStringFree(s);
        if (match)
            return w;
    }
    // Popups are not searched here, so callers pass the shell of the window that holds the button.
    if (XtIsComposite(w))
        for (Cardinal i = 0; i < reinterpret_cast<CompositeWidget>(w)->composite.num_children; i++)
            if (Widget f = buttonLabelled(reinterpret_cast<CompositeWidget>(w)->composite.children[i], label))
                return f;
    return nullptr;
}

// Rows of a list: title -> in-use mark shown.
std::map<std::string, bool> rows(Widget tree)
{
    std::map<std::string, bool> out;
    for (t_node *n = XmPrjTreeGetFirstNode(tree); n; n = XmPrjTreeGetNextNode(tree, n)) {
        std::string label = XmPrjTreeGetNameItem(tree, n);
        // The title follows the first tab: " \tFortran" has it at index 1, so the text from index
        // 2 is kept. Without a tab, find gives npos, and npos + 1 wraps to 0, which keeps the
        // whole label.
        out[label.substr(label.find('\t') + 1)] = XmPrjTreeGetColumnIcon(tree, n, 1) != nullptr;
    }
    return out;
}

// Keeps the order and the raw text of the rows, where rows() sorts by title and cuts the first
// column off. Tests that check the order or the exact text use this one.
std::vector<std::string> titles(Widget tree)
{
    std::vector<std::string> out;
    for (t_node *n = XmPrjTreeGetFirstNode(tree); n; n = XmPrjTreeGetNextNode(tree, n))
        out.push_back(XmPrjTreeGetNameItem(tree, n));
    return out;
}

// Returns the first row with the title, or null when there is none; the tests use the null to show
// that a removed tool has left the list.
t_node *rowTitled(Widget tree, const std::string &title)
{
    for (t_node *n = XmPrjTreeGetFirstNode(tree); n; n = XmPrjTreeGetNextNode(tree, n)) {
        std::string label = XmPrjTreeGetNameItem(tree, n);
        if (label.substr(label.find('\t') + 1) == title)
            return n;
    }
    return nullptr;
}

// What the project's callbacks reported, in the order the status texts came. The callbacks reach
// it through the project's clientData.
struct Calls {
    int added = 0, changed = 0;
    std::vector<std::string> status;
};

class ToolsBinding : public CnfTest {
protected:
    TempDir dir;
    AppToolsProject project{};
    Calls calls;
    // The project points straight at this array, so it has to live as long as the fixture does.
    AppBindingFile files[2]{};
    bool shipped = false; // the installation's tarvel.cnf, not the small one

    void SetUp() override
    {
        CnfTest::SetUp();
        std::string cnf = shipped ? std::string(TARVEL_TEST_ROOT) + "/tarvel.cnf" : dir.write("t.cnf", kConfig);
        // The configuration has to be read first: the file type set-up and the lookups by name
        // below work on what it defined.
        ASSERT_EQ(AppReadToolConfig(cnf.c_str()), 0);
        ASSERT_EQ(AppSetupFileTypes(tvtTop(), TARVEL_TEST_ROOT), 0);
        project.parent = tvtTop();
        project.model = PdbNewProject((dir.path + "/p.mak").c_str(), nullptr);
        ASSERT_NE(project.model, nullptr);
        // FC is also the macro of the Fortran tool and should go when that tool is removed. KEEP
        // belongs to none of the tools and shows that other macros stay.
        PdbSetMacro(project.model, "FC", "gfortran");
        PdbSetMacro(project.model, "KEEP", "1");
        for (const char *name : {"MAKE", "CC", "LEX", "FC"}) {
            project.tools = reinterpret_cast<IDECfgTool **>(XtRealloc(
                reinterpret_cast<char *>(project.tools), (project.toolCount + 1) * sizeof(IDECfgTool *)));
            // The project gets its own tool made from the configuration's. The order of the names
            // fixes the indexes: MAKE 0, CC 1, LEX 2, FC 3. YACC is left out so that the window
            // has a tool to add.
            project.tools[project.toolCount++] = IDECfgNewTool(AppToolByName(name));
        }
        unsigned char on = 1, off = 0;
        // Both switches are set against the defaults in kConfig, where -O2 is off and -g is on. A
        // replacement that just took its own defaults would therefore be noticed.
        IDECfgSetValue(project.tools[1], "-O2", &on);
        IDECfgSetValue(project.tools[1], "-g", &off);
        files[0].type = AppFileTypeByName("C");
        // The second file's type needs a tool that is not in the list above: YACC in the small
        // configuration, the C++ compiler in the installation's.
        files[1].type = AppFileTypeByName(shipped ? "CXX" : "Y");
        project.files = files;
        project.fileCount = 2;
        project.clientData = &calls;
        project.addTool = [](AppToolsProject *p, IDECfgTool *) { static_cast<Calls *>(p->clientData)->added++; };
        project.toolsChanged = [](AppToolsProject *p) { static_cast<Calls *>(p->clientData)->changed++; };
        project.status = [](AppToolsProject *p, const char *text) {
            // A null text is recorded as "(restored)", because a std::string cannot be built from
            // a null pointer.
            static_cast<Calls *>(p->clientData)->status.push_back(text ? text : "(restored)");
        };
    }
    void TearDown() override
    {
        // A tool sharing another's pages (C++ the C compiler's) goes first.
        for (int i = project.toolCount - 1; i >= 0; i--)
            IDECfgFreeTool(project.tools[i]);
        XtFree(reinterpret_cast<char *>(project.tools));
        PdbFreeProject(project.model);
        CnfTest::TearDown();
    }

    // Runs the window; SCRIPT acts on it (from a timer inside the window's
    // wait) once it is on the screen.
    struct Run {
        std::function<void(Widget, Widget)> script;
        bool done = false;
        int ticks = 0;
    };
    // An Xt timer fires once, so the function registers itself again until both lists exist and
    // the first is viewable. It gives up after 200 rounds of 50 ms, about 10 seconds, and leaves
    // done false.
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *r = static_cast<Run *>(closure);
        Widget used = findWidget(tvtTop(), "usedTools");
        Widget others = findWidget(tvtTop(), "alternativeTools");
        if (used && others && tvtViewable(used)) {
            TvtPump(tvtApp(), 100);
            // This runs inside the window's own event loop, so the script's click on OK or Cancel
            // is what lets AppShowToolsBinding return.
            r->script(used, others);
            r->done = true;
            return;
        }
        if (++r->ticks < 200)
            XtAppAddTimeOut(tvtApp(), 50, tick, r);
    }
    int show(const std::function<void(Widget used, Widget others)> &script)
    {
        Run run{script};
        // The timer must be registered before the next call, which does not return until the
        // window is closed. The Run can live on the stack because the call keeps this frame alive
        // meanwhile.
        XtAppAddTimeOut(tvtApp(), 50, tick, &run);
        int r = AppShowToolsBinding(&project);
        EXPECT_TRUE(run.done);
        return r;
    }

    // Presses the button NAME of the window with the pointer.
    void press(Widget inWindow, const char *name)
    {
        // The search starts at the window's shell because the buttons lie outside the list widget
        // that is passed in.
        Widget b = findWidget(XjtGetWMShell(inWindow), name);
        // A fatal assertion leaves only this helper; the script that called it goes on.
        ASSERT_NE(b, nullptr) << name;
        tvtClickWidget(b);
        TvtPump(tvtApp(), 150);
    }
};

TEST_F(ToolsBinding, ShowsUsedToolsRemovesAndReplaces)
{
    int r = show([&](Widget used, Widget others) {
        // Compulsory, referenced by a rule, by an edit action only, and a
        // tool the project lacked, added with its depend tool; one unused.
        EXPECT_EQ(rows(used), (std::map<std::string, bool>{
                                  {"Fortran", false}, {"GNU C", true}, {"Lex", true}, {"Make Utility", true},
                                  {"Yacc", true}}));
        EXPECT_EQ(titles(used).front(), " \tFortran"); // sorted by title
        Widget remove = findWidget(XjtGetWMShell(used), "removeButton");
        Widget replace = findWidget(XjtGetWMShell(used), "replaceButton");

        // Selecting a row sets the sensitivity of both buttons at once, so it can be checked
        // without pumping events.
        XmPrjTreeSetNode(used, rowTitled(used, "Make Utility"));
        EXPECT_FALSE(XtIsSensitive(remove)); // compulsory
        EXPECT_FALSE(XtIsSensitive(replace));
        XmPrjTreeSetNode(used, rowTitled(used, "Fortran"));
        EXPECT_TRUE(XtIsSensitive(remove));
        TvtPump(tvtApp(), 150);
        TvtScreenshot(XtDisplay(used), XtWindow(XjtGetWMShell(used)), "tools_binding");
        press(used, "removeButton");
        EXPECT_EQ(rowTitled(used, "Fortran"), nullptr);

        XmPrjTreeSetNode(used, rowTitled(used, "GNU C"));
        EXPECT_FALSE(XtIsSensitive(remove)); // in use
        EXPECT_EQ(titles(others), std::vector<std::string>{"Clang C"});
        EXPECT_TRUE(XtIsSensitive(replace));
        press(used, "replaceButton");
        EXPECT_NE(rowTitled(used, "Clang C"), nullptr);
        // After the replacement the new compiler is the selected row, and the old one is now
        // offered as its alternative.
        EXPECT_EQ(titles(others), std::vector<std::string>{"GNU C"});
        TvtPump(tvtApp(), 150);
        TvtScreenshot(XtDisplay(used), XtWindow(XjtGetWMShell(used)), "tools_binding_replaced");
        tvtClickWidget(buttonLabelled(XjtGetWMShell(used), "OK"));
    });
    EXPECT_EQ(r, 1);
    // Only YACC was added; its depend tool MAKE was in the project already. The removal and the
    // replacement together give a single change notice, on OK.
    EXPECT_EQ(calls.added, 1);
    EXPECT_EQ(calls.changed, 1);
    EXPECT_EQ(calls.status, (std::vector<std::string>{"Collecting tool bindings", "(restored)"}));
    std::vector<std::string> names;
    for (int i = 0; i < project.toolCount; i++)
        names.push_back(project.tools[i]->name);
    // The list began as MAKE, CC, LEX, FC with YACC appended. FC was removed, CC left, and its
    // replacement came in at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"MAKE", "LEX", "YACC", "CLANG"}));
    // The new compiler is a copy that kept the settings both understand and
    // switched off the rest.
    IDECfgTool *clang = project.tools[3];
    EXPECT_NE(clang, AppToolByName("CLANG"));
    EXPECT_EQ(clang->owner, AppToolByName("CLANG"));
    char *options = IDECfgGetToolOptions(clang);
    // -O2 was on and stays on, -g was off and stays off although CLANG's default is on, and
    // -ftrace, which CC does not have, is off despite its default.
    EXPECT_STREQ(options, "-O2");
    XtFree(options);
    // The removed tool's macros left the project, whose working makefile
    // was written.
    EXPECT_EQ(PdbFindMacro(project.model, "FC"), nullptr);
    EXPECT_NE(PdbFindMacro(project.model, "KEEP"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/p.wrk"));
}

TEST_F(ToolsBinding, CancelKeepsTheToolsAsTheyWere)
{
    int r = show([&](Widget used, Widget) {
        XmPrjTreeSetNode(used, rowTitled(used, "Fortran"));
        press(used, "removeButton");
        tvtClickWidget(buttonLabelled(XjtGetWMShell(used), "Cancel"));
    });
    // Cancel returns 0, where OK returned 1, and undoes the removal: no change is reported and the
    // macro is still there.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(calls.changed, 0);
    EXPECT_NE(PdbFindMacro(project.model, "FC"), nullptr);
    // Only the tool the files needed was added.
    std::vector<std::string> names;
    for (int i = 0; i < project.toolCount; i++)
        names.push_back(project.tools[i]->name);
    // YACC stays at the end even after Cancel, since it was added when the window opened and not
    // by the user's edits.
    EXPECT_EQ(names, (std::vector<std::string>{"MAKE", "CC", "LEX", "FC", "YACC"}));
}

// The installation's configuration: the C and C++ compilers a project uses
// list their alternatives (cc and clang, clang++).
class ShippedToolsBinding : public ToolsBinding {
protected:
    void SetUp() override
    {
        // This has to come before the base set-up, which picks the configuration file and the
        // second file's type by it.
        shipped = true;
        ToolsBinding::SetUp();
    }
};

TEST_F(ShippedToolsBinding, CompilersOfferTheirAlternatives)
{
    int r = show([&](Widget used, Widget others) {
        std::map<std::string, bool> shown = rows(used);
        // Indexing the map with a title that is not shown inserts false, so a missing row fails
        // the expectation like an unmarked one.
        EXPECT_TRUE(shown["C Compiler"]) << "used by the C source";
        EXPECT_TRUE(shown["C++ Compiler"]) << "added for the C++ source";
        XmPrjTreeSetNode(used, rowTitled(used, "C Compiler"));
        TvtPump(tvtApp(), 150);
        EXPECT_EQ(titles(others), (std::vector<std::string>{"C Compiler (cc)", "C Compiler (clang)"}));
        TvtScreenshot(XtDisplay(used), XtWindow(XjtGetWMShell(used)), "tools_binding_shipped");
        XmPrjTreeSetNode(used, rowTitled(used, "C++ Compiler"));
        TvtPump(tvtApp(), 150);
        EXPECT_EQ(titles(others), std::vector<std::string>{"C++ Compiler (clang++)"});
        tvtClickWidget(buttonLabelled(XjtGetWMShell(used), "Cancel"));
    });
    EXPECT_EQ(r, 0);
}

} // namespace
