// Saving keeps what the program did not write, driven as a person would:
// tarvel on a plain makefile whose folder holds files of the user's where
// the project's own are written. Save asks before it replaces them and
// keeps each under a free name it gives; the kept copies are the user's
// files byte for byte (cmp).
#include <gtest/gtest.h>

#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

using namespace tvprog;
using roadtest::shot;

namespace {

std::string hex(Window w)
{
    char text[32];
    snprintf(text, sizeof text, "0x%lx", (unsigned long)w);
    return text;
}

// The texts of the window WIN (a message box's message among them).
std::string textsOf(roadtest::ControlLine &ctl, Window win)
{
    std::string all;
    for (const std::string &l : ctl.ask("labels " + hex(win)))
        all += l + "\n";
    return all;
}

bool same(const fs::path &a, const fs::path &b)
{
    return roadtest::shellOutput("cmp '" + a.string() + "' '" + b.string() + "' >/dev/null 2>&1 && echo same") ==
           "same\n";
}

// Ctrl+S in the project window WIN until the box titled TITLE comes,
// pictured as SHOTNAME: the box (None when none came) and its texts.
std::pair<Window, std::string> boxOfSave(roadtest::Road &road, Window win, const char *title, const char *shotName)
{
    Display *dpy = road.d.dpy;
    for (int i = 0; i < 3; i++) {
        XRaiseWindow(dpy, win);
        TvtMotion(dpy, win, 100, 100);
        TvtKey(dpy, "s", "Control_L");
        if (Window w = tvprog::findWindow(dpy, title, 20000); w != None) {
            shot(dpy, shotName);
            return {w, textsOf(road.ctl, w)};
        }
    }
    return {None, ""};
}

// Return in the window W, until it is gone.
bool answer(Display *dpy, Window w, const char *title)
{
    XRaiseWindow(dpy, w);
    TvtMotion(dpy, w, 20, 20);
    TvtKey(dpy, "Return");
    return roadtest::gone(dpy, title);
}

} // namespace

// A plain Makefile is saved as the project's Makefile.mak and
// Makefile.wrk, where a makefile for another make and a file of the
// user's stand (and Makefile.mak.orig is taken): Save asks once, naming
// both and where each is kept; Yes keeps them and writes the project.
TEST(KeptOriginalsRoad, SaveAsksBeforeReplacingFilesItDidNotWrite)
{
    roadtest::Road road("/tmp/tarvel-kept-XXXXXX", "road", "Makefile");
    const fs::path &dir = road.dir;
    fs::rename(dir / "app.mak", dir / "Makefile");
    std::ofstream(dir / "Makefile.mak") << "# For BSD make\nPROG_CXX= app\nSRCS= main.cc greet.cc\n"
                                           ".include <bsd.prog.mk>\n";
    std::ofstream(dir / "Makefile.wrk") << "notes of the user's own\n";
    std::ofstream(dir / "Makefile.mak.orig") << "an older copy of the user's\n";
    fs::copy(dir, dir.string() + "-before", fs::copy_options::recursive);
    struct Before {
        fs::path dir;
        ~Before() { fs::remove_all(dir); }
    } before{dir.string() + "-before"};

    Window win = roadtest::startWindow(road, "Tarvel [Makefile]");
    ASSERT_NE(win, None) << road.problem;
    Display *dpy = road.d.dpy;

    auto [question, asked] = boxOfSave(road, win, "Question", "kept_originals_1_question");
    ASSERT_NE(question, None) << "saved without asking: " << slurp(dir / "Makefile.mak");
    for (const char *kept : {"Makefile.wrk'", "Makefile.wrk.orig'", "Makefile.mak'", "Makefile.mak.orig.1'"})
        EXPECT_NE(asked.find((dir / kept).string()), std::string::npos) << kept << "\n" << asked;
    EXPECT_NE(asked.find("Tarvel did not write"), std::string::npos) << asked;
    ASSERT_TRUE(answer(dpy, question, "Question"));
    for (int i = 0; i < 300 && slurp(dir / "Makefile.mak").find("# %IdeVersion") == std::string::npos; i++)
        usleep(100 * 1000);
    shot(dpy, "kept_originals_2_saved");

    EXPECT_NE(slurp(dir / "Makefile.mak").find("# %IdeVersion"), std::string::npos);
    EXPECT_TRUE(same(dir / "Makefile.mak.orig.1", before.dir / "Makefile.mak"));
    EXPECT_TRUE(same(dir / "Makefile.wrk.orig", before.dir / "Makefile.wrk"));
    EXPECT_TRUE(same(dir / "Makefile.mak.orig", before.dir / "Makefile.mak.orig"));
    EXPECT_TRUE(same(dir / "Makefile", before.dir / "Makefile"));
    EXPECT_EQ(roadtest::makePlan(dir, "Makefile.mak", "app"), roadtest::makePlan(before.dir, "Makefile", "app"));
}

// A plain prog.mak whose folder holds a prog.mak.orig of the user's: the
// save rewrites prog.mak, keeps its original as prog.mak.orig.1 and says
// so; the user's prog.mak.orig stays as it was.
TEST(KeptOriginalsRoad, RewrittenPlainMakefileKeepsItsOriginalUnderAFreeName)
{
    roadtest::Road road("/tmp/tarvel-kept-XXXXXX", "road", "app.mak");
    const fs::path &dir = road.dir;
    std::ofstream(dir / "app.mak.orig") << "the user's own notes\n";
    std::string original = slurp(dir / "app.mak");
    Window win = roadtest::startWindow(road, "Tarvel [app]");
    ASSERT_NE(win, None) << road.problem;
    Display *dpy = road.d.dpy;

    auto [notice, said] = boxOfSave(road, win, "Information", "kept_originals_3_notice");
    ASSERT_NE(notice, None) << "no notice of the kept original: " << slurp(dir / "app.mak");
    EXPECT_NE(said.find("the original was kept as '" + (dir / "app.mak.orig.1").string() + "'"), std::string::npos)
        << said;
    ASSERT_TRUE(answer(dpy, notice, "Information"));
    for (int i = 0; i < 300 && slurp(dir / "app.mak").find("# %IdeVersion") == std::string::npos; i++)
        usleep(100 * 1000);
    EXPECT_NE(slurp(dir / "app.mak").find("# %IdeVersion"), std::string::npos);
    EXPECT_EQ(slurp(dir / "app.mak.orig.1"), original);
    EXPECT_EQ(slurp(dir / "app.mak.orig"), "the user's own notes\n");
}
