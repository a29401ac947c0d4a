// The program loads the version-control plug-in at start-up and builds the
// back ends' options tool; an installation root without the plug-in gets
// one warning that names the missing library, and the start-up goes on. A
// project kept under RCS opens with the state of every node read from the
// repository.
#include <gtest/gtest.h>

#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"

#include <set>

using namespace tvprog;

namespace {

// An installation root like the build's, without vc_backends.so.
fs::path rootWithoutPlugin(const fs::path &home)
{
    fs::path root = home / "root";
    fs::create_directories(root);
    for (const auto &entry : fs::directory_iterator(TARVEL_TEST_ROOT))
        if (entry.path().filename() != "vc_backends.so")
            fs::create_symlink(entry.path(), root / entry.path().filename());
    return root;
}

// Reads until MARKER, answering with Return the notices and questions that
// come up meanwhile (the first rewrite of a plain makefile says where its
// original is kept).
bool readAnswering(Display *dpy, Program &prog, const char *marker, int ms)
{
    for (int waited = 0; waited < ms; waited += 500) {
        if (readUntil(prog, marker, 400))
            return true;
        for (const char *title : {"Question", "Information"}) {
            Window w = findWindow(dpy, title, 50);
            if (w != None) {
                TvtMotion(dpy, w, 20, 20);
                XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
                XSync(dpy, False);
                TvtKey(dpy, "Return");
                usleep(200 * 1000);
            }
        }
    }
    return false;
}

std::string line(const std::string &text, const char *start)
{
    size_t at = text.find(start);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

} // namespace

TEST(RcProgram, LoadsTheBackEndsAtStartUp)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    std::string loaded = line(prog.text, "version control:");
    for (const char *key : {" rcs", " cvs", " sccs"})
        EXPECT_NE(loaded.find(key), std::string::npos) << loaded;
    stop(prog);
}

TEST(RcProgram, WithoutThePluginAWarningSaysWhichStepFailed)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    fs::path root = rootWithoutPlugin(s.home);
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1", "TARVEL=" + root.string()});
    Window warning = findWindow(d.dpy, "Warning", 20000);
    ASSERT_NE(warning, None) << prog.text << ended(prog);
    usleep(300 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, warning, "revctl_no_plugin_warning"), "");
    XSetInputFocus(d.dpy, warning, RevertToParent, CurrentTime);
    XSync(d.dpy, False);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    EXPECT_EQ(line(prog.text, "version control:"), "version control:") << "no back end without the plug-in";
    stop(prog);
}

TEST(RcProgram, ProjectUnderRcsShowsTheStateOfEveryNode)
{
    fs::path dir = fs::path(TARVEL_TEST_BINARY_DIR) / "rc_program_project";
    fs::remove_all(dir);
    fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/cproj", dir,
             fs::copy_options::recursive);
    std::string setup = "cd '" + dir.string() +
                        "' && mkdir src/RCS lib/RCS && ci -q -t- -u -m'first' src/main.c src/opts.c lib/list.c "
                        "lib/strutil.c && co -q -l lib/list.c && cp app.mak app.mak.orig";
    ASSERT_EQ(system(setup.c_str()), 0) << setup;
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = s.start({(dir / "app.mak").string()}, {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_RC=1"});
    ASSERT_TRUE(readAnswering(d.dpy, prog, "end of rc states\n", 40000)) << prog.text << ended(prog);
    std::set<std::string> lines;
    for (size_t at = 0; (at = prog.text.find("rc: ", at)) != std::string::npos; at++)
        lines.insert(prog.text.substr(at, prog.text.find('\n', at) - at));
    for (const char *line : {"rc: src/main.c 1.1 unlocked", "rc: src/opts.c 1.1 unlocked",
                             "rc: lib/strutil.c 1.1 unlocked", "rc: lib/list.c 1.1 locked-by-user"})
        EXPECT_TRUE(lines.count(line)) << line << " in\n" << prog.text;
    Window win = findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(500 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, win, "revctl_program_rcs_project"), "");
    stop(prog);
    fs::remove_all(dir);
}
