// The language modules from the project window, end to end, as a person
// meets them: a C source opened with Edit Text completes a word from the
// header it includes (the project's include flags go with the open to our
// editor server, whose Complete Symbol asks the C module), and Collect All
// Includes finds the header a lex source includes (the file type names its
// module by the module's own key).
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <functional>

using namespace tvprog;
using roadtest::shot;
using roadtest::treeRows;

namespace {

bool waitMarks(Display *dpy, const std::string &title, const std::function<bool(const EditorMarks &)> &cond)
{
    for (int waited = 0; waited < 40000; waited += 100) {
        if (cond(readEditorMarks(dpy, title)))
            return true;
        usleep(100 * 1000);
    }
    return false;
}

} // namespace

TEST(LanguageRoad, CompleteSymbolInTheEditorFindsTheWordOfTheIncludedHeader)
{
    roadtest::Road road("/tmp/tarvel-lang-XXXXXX", "lang", "hello.mak");
    ASSERT_TRUE(road.start()) << road.problem;
    Display1 &d = road.d;
    Program &prog = road.prog;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [hello]", 15000);
    ASSERT_NE(win, None);
    auto rows = treeRows(prog);
    ASSERT_TRUE(rows.count("hello.o")) << prog.text;
    XRaiseWindow(d.dpy, win);
    // hello.o chosen and opened (space), hello.c below it edited (Ctrl+E).
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["hello.o"].first, rows["hello.o"].second);
    usleep(300 * 1000);
    TvtKey(d.dpy, "space");
    TvtKey(d.dpy, "Down");
    usleep(300 * 1000);
    TvtKey(d.dpy, "e", "Control_L");
    const std::string title = "Editor [hello]: hello.c ";
    Window ed = tvprog::findWindow(d.dpy, title, 40000);
    ASSERT_NE(ed, None) << prog.text;
    XRaiseWindow(d.dpy, ed);
    TvtWaitSettled(d.dpy, ed);
    TvtClick(d.dpy, ed, 200, 120);
    TvtKey(d.dpy, "End", "Control_L");
    typeText(d.dpy, "GREETING_W");
    TvtKey(d.dpy, "Tab", "Shift_L");
    EXPECT_TRUE(waitMarks(d.dpy, title, [](const EditorMarks &m) {
        return m.all.find("\ncurrent GREETING_WORLD_LONGNAME\n") != std::string::npos;
    })) << readEditorMarks(d.dpy, title).all;
    // The include flags are the completion's, not a message.
    EXPECT_EQ(readEditorMarks(d.dpy, title).status.find("-I"), std::string::npos)
        << readEditorMarks(d.dpy, title).status;
    shot(d.dpy, "lang_road_completed");
}

TEST(LanguageRoad, CollectAllIncludesFindsTheHeaderOfALexSource)
{
    roadtest::Road road("/tmp/tarvel-lang-XXXXXX", "lang", "scan.mak");
    ASSERT_TRUE(road.start()) << road.problem;
    Display1 &d = road.d;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [scan]", 15000);
    ASSERT_NE(win, None);
    road.ctl = roadtest::controlLineOf(road.ctlDir, "tarvel");
    ASSERT_FALSE(road.ctl.base.empty());
    char id[32];
    snprintf(id, sizeof id, "0x%lx", win);
    std::vector<std::string> said = road.ctl.ask(std::string("press ") + id + " Actions > Collect All Includes");
    ASSERT_NE(std::find(said.begin(), said.end(), "activated"), said.end());
    // Saved (the plain makefile rewritten as a project's, after the notice
    // saying so): the working makefile's dependency lines name the header.
    roadtest::saveUntil(d.dpy, win, road.dir / "scan.mak", "# %UniqueId", "lang_road_save_notice");
    std::string text = slurp(road.dir / "scan.wrk");
    size_t deps = text.find("# DO NOT DELETE");
    ASSERT_NE(deps, std::string::npos) << text;
    EXPECT_NE(text.find("tokens.h", deps), std::string::npos) << text;
}
