// New nodes, end to end, driven as a person would: tarvel on a scratch C++
// project with our varn and editor servers as real processes; from the
// Actions menu a new virtual folder, a target in it and two new sources of
// the target (a C file and a header); Edit Text reserves the header onto
// the desk and opens it in our editor server, where it is edited and
// saved; Remove on the desk ends the reservation and the file keeps the
// edit; Delete with "All" removes the header's node and file after the
// list; the project saved and the new target built with plain make.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace tvprog;
using roadtest::gone;
using roadtest::openBy;
using roadtest::noRevisionControl;
using roadtest::shot;
using roadtest::treeRows;

namespace {

// Waits for the window titled TITLE and types into it: each entry of KEYS
// is text to type, or a key name in angle brackets ("<Tab>").
Window answer(Display *dpy, const std::string &title, const std::vector<std::string> &keys)
{
    Window w = tvprog::findWindow(dpy, title, 10000);
    if (w == None)
        return None;
    XRaiseWindow(dpy, w);
    XSync(dpy, False);
    usleep(300 * 1000);
    TvtMotion(dpy, w, 30, 30);
    for (const std::string &k : keys) {
        if (k.size() > 2 && k.front() == '<' && k.back() == '>')
            TvtKey(dpy, k.substr(1, k.size() - 2).c_str());
        else
            typeText(dpy, k);
        usleep(100 * 1000);
    }
    return w;
}

// Actions > New > the item with MNEMONIC, through the menu bar's mnemonics.
void actionsNew(Display *dpy, Window win, const char *mnemonic)
{
    pickFromMenu(dpy, win, 108, 12, {"n", mnemonic});
}

// Actions > Remove... > Remove Node, through the menus' mnemonics.
void removeNode(Display *dpy, Window win)
{
    pickFromMenu(dpy, win, 108, 12, {"r", "n"});
}

} // namespace

TEST(NodesRoad, FolderTargetSourceEditRemoveDeleteAndMake)
{
    roadtest::Road road("/tmp/tarvel-nodes-XXXXXX");
    ASSERT_TRUE(road.start()) << road.problem;
    Display1 &d = road.d;
    Program &prog = road.prog;
    const fs::path &dir = road.dir;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    auto rows = treeRows(prog);
    ASSERT_TRUE(rows.count("Root of 'app'")) << prog.text;
    XRaiseWindow(d.dpy, win);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["Root of 'app'"].first, rows["Root of 'app'"].second);
    usleep(300 * 1000);
    shot(d.dpy, "nodes_road_1_project");

    // 1. Actions > New > Folder: the "Create new folder"
    // dialog, a virtual folder "Work".
    openBy(d.dpy, "Create new folder", [&] { actionsNew(d.dpy, win, "f"); });
    ASSERT_NE(answer(d.dpy, "Create new folder", {"Work"}), None) << prog.text;
    shot(d.dpy, "nodes_road_2_folder_dialog");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Create new folder"));

    // 2. New > Target in it through the add-files dialog: "tool", then
    // in the Type box an executable picked by typing its name, and its
    // build command.
    openBy(d.dpy, "Create new target(s) in `Work'", [&] { actionsNew(d.dpy, win, "t"); });
    Window targetDialog = answer(d.dpy, "Create new target(s) in `Work'", {"tool", "<Tab>", "BINARY"});
    ASSERT_NE(targetDialog, None) << prog.text;
    noRevisionControl(road, targetDialog);
    // The program's type brings its link command: the target's actions
    // are left as they come.
    shot(d.dpy, "nodes_road_3_target_dialog");
    TvtKey(d.dpy, "Return", "Control_L"); // the dialog's default button from the text
    ASSERT_TRUE(gone(d.dpy, "Create new target(s) in `Work'"));

    // 3. New > Source of the target: "hello.c", built into it through its
    // object file; and a header "hello.h", which shows in the includes
    // folder and is chosen.
    openBy(d.dpy, "Create new node(s) for `tool'", [&] { actionsNew(d.dpy, win, "s"); });
    Window sourceDialog = answer(d.dpy, "Create new node(s) for `tool'", {"hello.c", "<Tab>", "C"});
    ASSERT_NE(sourceDialog, None) << prog.text;
    noRevisionControl(road, sourceDialog);
    shot(d.dpy, "nodes_road_4_source_dialog");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Create new node(s) for `tool'"));
    ASSERT_TRUE(fs::exists(dir / "hello.c"));
    // The program's body, as a colleague's file would bring it (the test
    // display's keyboard has no braces).
    std::ofstream(dir / "hello.c") << "int main(void) { return 0; }\n";
    // The header is a new source of the includes folder (chosen in the
    // tree, three rows further down now), which adds it as an include.
    // On a busy machine the click can come before the tree takes it: a
    // dialog for another node is closed and the folder chosen again.
    Window headerDialog = None;
    for (int attempt = 0; attempt < 4 && headerDialog == None; attempt++) {
        XRaiseWindow(d.dpy, win);
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["*** Includes ***"].first,
                 rows["*** Includes ***"].second + 3 * (rows["app"].second - rows["Root of 'app'"].second));
        usleep(300 * 1000);
        shot(d.dpy, "nodes_road_4_includes_chosen");
        actionsNew(d.dpy, win, "s");
        headerDialog = answer(d.dpy, "Create new node(s) for `*** Includes ***'", {"hello.h", "<Tab>", "INC"});
        if (Window other = tvprog::findWindow(d.dpy, "Create new node(s) for `hello.c'", 100); other != None) {
            TvtMotion(d.dpy, other, 30, 30);
            TvtKey(d.dpy, "Escape");
            ASSERT_TRUE(gone(d.dpy, "Create new node(s) for `hello.c'"));
        }
    }
    ASSERT_NE(headerDialog, None) << prog.text;
    noRevisionControl(road, headerDialog);
    shot(d.dpy, "nodes_road_4_header_dialog");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Create new node(s) for `*** Includes ***'"));
    ASSERT_TRUE(fs::exists(dir / "hello.h"));
    // The folder opened and its new header chosen.
    const int rowHeight = rows["app"].second - rows["Root of 'app'"].second;
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["*** Includes ***"].first - 49,
             rows["*** Includes ***"].second + 3 * rowHeight);
    usleep(300 * 1000);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["*** Includes ***"].first + 24,
             rows["*** Includes ***"].second + 4 * rowHeight);
    usleep(300 * 1000);
    shot(d.dpy, "nodes_road_4_sources_added");

    // 4. Edit Text reserves hello.h onto the desk and opens it in
    // our editor server; typed and saved there (File > Save).
    Window ed = openBy(d.dpy, "Editor [app]: hello.h ", [&] {
        pickFromMenu(d.dpy, win, 108, 12, {"d"}); // Actions > Edit Text
    });
    ASSERT_NE(ed, None) << prog.text;
    XRaiseWindow(d.dpy, ed);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    TvtClick(d.dpy, ed, 200, 120);
    TvtKey(d.dpy, "End", "Control_L");
    typeText(d.dpy, "int edited = 1;\n");
    usleep(300 * 1000);
    shot(d.dpy, "nodes_road_5_edited");
    TvtClick(d.dpy, ed, 20, 12);
    usleep(300 * 1000);
    TvtKey(d.dpy, "Return");
    for (int i = 0; i < 400 && slurp(dir / "hello.h").find("edited") == std::string::npos; i++)
        usleep(100 * 1000);
    ASSERT_NE(slurp(dir / "hello.h").find("int edited = 1;"), std::string::npos) << slurp(dir / "hello.h");

    // 5. The desk (Working Area): its item of hello.h removed (Actions >
    // Remove... > Remove Node, Yes): the reservation ends, the file keeps
    // the edit.
    XRaiseWindow(d.dpy, win);
    const int tabs = roadtest::tabsY(d.dpy, win, rows, "Root of 'app'");
    TvtClick(d.dpy, win, 144, tabs);
    usleep(500 * 1000);
    shot(d.dpy, "nodes_road_6_desk");
    TvtClick(d.dpy, win, 29, tabs + 31);
    usleep(300 * 1000);
    removeNode(d.dpy, win);
    Window discard = tvprog::findWindow(d.dpy, "Question", 10000);
    ASSERT_NE(discard, None);
    shot(d.dpy, "nodes_road_7_discard_question");
    TvtMotion(d.dpy, discard, 20, 20);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Question"));
    EXPECT_TRUE(gone(d.dpy, "Editor [app]: hello.h ")); // its editor closed
    EXPECT_NE(slurp(dir / "hello.h").find("int edited = 1;"), std::string::npos) << slurp(dir / "hello.h");
    shot(d.dpy, "nodes_road_8_desk_empty");

    // 6. hello.h deleted with its file: back on the tree, where it is
    // still chosen, Actions > Remove... > Remove Node, "All" in the
    // question, the list of disk entries approved.
    TvtClick(d.dpy, win, 52, tabs);
    usleep(500 * 1000);
    removeNode(d.dpy, win);
    Window question = tvprog::findWindow(d.dpy, "Question", 10000);
    ASSERT_NE(question, None);
    TvtMotion(d.dpy, question, 20, 20);
    TvtKey(d.dpy, "Right");
    TvtKey(d.dpy, "Right");
    shot(d.dpy, "nodes_road_9_delete_question");
    TvtKey(d.dpy, "space");
    // The list of entries comes up as the question goes.
    Window list = None;
    for (int i = 0; i < 300 && (list == None || list == question); i++) {
        list = tvprog::findWindow(d.dpy, "Question", 100);
        if (list == question)
            usleep(100 * 1000);
    }
    ASSERT_NE(list, None);
    ASSERT_NE(list, question) << "the question stayed up";
    shot(d.dpy, "nodes_road_10_delete_list");
    TvtMotion(d.dpy, list, 20, 20);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Question"));
    EXPECT_FALSE(fs::exists(dir / "hello.h"));

    // 7. The project saved (Ctrl+S) and the new target built by plain
    // make: hello.c compiled and linked, hello.h gone from the makefile.
    roadtest::saveUntil(d.dpy, win, dir / "app.mak", "hello.c", "nodes_road_11_save_notice");
    std::string makefile = slurp(dir / "app.mak");
    EXPECT_NE(makefile.find("hello"), std::string::npos) << makefile;
    EXPECT_EQ(makefile.find("hello.h"), std::string::npos) << makefile;
    std::string dry = roadtest::makePlan(dir, "app.mak", "tool");
    EXPECT_NE(dry.find("hello.c"), std::string::npos) << dry << makefile;

    EXPECT_EQ(system(("cd '" + dir.string() + "' && make -f app.mak tool >/dev/null 2>&1").c_str()), 0) << dry;
    EXPECT_TRUE(fs::exists(dir / "tool"));

    stop(prog);
}

// New > Source with a macro or the root folder chosen, as a first-day user
// would try it: from the macro OBJS the new source goes to the target whose
// rule lists $(OBJS); from the root folder a list of the project's targets
// asks which one. No error comes up on the way, and the saved makefile
// holds both new sources.
TEST(NodesRoad, NewSourceOfAMacroOrTheRootGoesToATarget)
{
    roadtest::Road road("/tmp/tarvel-newsrc-XXXXXX");
    std::ofstream(road.dir / "app.mak") << "CXX = g++\nOBJS = main.o greet.o\n\n"
                                           "app: $(OBJS)\n\t$(CXX) -o app $(OBJS)\n\n"
                                           "main.o: main.cc greet.h\n\t$(CXX) -c main.cc -o main.o\n\n"
                                           "greet.o: greet.cc greet.h\n\t$(CXX) -c greet.cc -o greet.o\n\n"
                                           "clean:\n\trm -f app $(OBJS)\n";
    ASSERT_TRUE(road.start()) << road.problem;
    Display1 &d = road.d;
    Program &prog = road.prog;
    const fs::path &dir = road.dir;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    auto rows = treeRows(prog);
    ASSERT_TRUE(rows.count("OBJS") && rows.count("Root of 'app'")) << prog.text;
    auto noError = [&](const char *step) {
        Window error = tvprog::findWindow(d.dpy, "Error", 300);
        if (error != None) {
            shot(d.dpy, "newsource_road_error");
            TvtCloseWindow(d.dpy, error);
        }
        EXPECT_EQ(error, None) << step;
    };

    // 1. OBJS chosen, New > Source: the dialog for app comes at once.
    openBy(d.dpy, "Create new node(s) for `app'", [&] {
        XRaiseWindow(d.dpy, win);
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["OBJS"].first, rows["OBJS"].second);
        usleep(300 * 1000);
        actionsNew(d.dpy, win, "s");
    });
    Window dialog = answer(d.dpy, "Create new node(s) for `app'", {"extra.c", "<Tab>", "C"});
    noError("New Source of OBJS");
    ASSERT_NE(dialog, None) << prog.text;
    noRevisionControl(road, dialog);
    shot(d.dpy, "newsource_road_1_of_macro");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Create new node(s) for `app'"));
    for (int i = 0; i < 100 && !fs::exists(dir / "extra.c"); i++)
        usleep(100 * 1000);
    EXPECT_TRUE(fs::exists(dir / "extra.c"));

    // 2. The root folder chosen, New > Source: the targets are listed
    // (app first, chosen), then the dialog for the one taken.
    Window chooser = openBy(d.dpy, "Add source to target", [&] {
        XRaiseWindow(d.dpy, win);
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["Root of 'app'"].first, rows["Root of 'app'"].second);
        usleep(300 * 1000);
        actionsNew(d.dpy, win, "s");
    });
    noError("New Source of the root");
    ASSERT_NE(chooser, None) << prog.text;
    shot(d.dpy, "newsource_road_2_target_list");
    XRaiseWindow(d.dpy, chooser);
    TvtMotion(d.dpy, chooser, 20, 20);
    TvtKey(d.dpy, "Return");
    dialog = answer(d.dpy, "Create new node(s) for `app'", {"more.c", "<Tab>", "C"});
    ASSERT_NE(dialog, None) << prog.text;
    noRevisionControl(road, dialog);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Create new node(s) for `app'"));
    for (int i = 0; i < 100 && !fs::exists(dir / "more.c"); i++)
        usleep(100 * 1000);
    EXPECT_TRUE(fs::exists(dir / "more.c"));
    noError("after the sources were added");

    // 3. Saved (Ctrl+S, its questions answered): both sources are the
    // project's.
    roadtest::saveUntil(d.dpy, win, dir / "app.mak", "more.c", "newsource_road_3_save_question");
    std::string makefile = slurp(dir / "app.mak");
    EXPECT_NE(makefile.find("extra.c"), std::string::npos) << makefile;
    EXPECT_NE(makefile.find("more.c"), std::string::npos) << makefile;
    stop(prog);
}
