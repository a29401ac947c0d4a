// The program loads the version-control plug-in at start-up and builds the
// back ends' options tool; an installation root without the plug-in gets
// one warning that names the missing library, and the start-up goes on.
#include <gtest/gtest.h>

#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"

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
