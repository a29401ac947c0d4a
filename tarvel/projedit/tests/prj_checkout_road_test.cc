// A project whose makefile is checked in under GNU RCS (read-only, as ci
// -u leaves it), saved with Ctrl+S in the running program: the save asks to
// check the makefile out, Return says yes, and the saved makefile is
// locked for the user, as rlog shows, and writable.
#include <gtest/gtest.h>

#include "prj_road_support.h"

#include <sys/stat.h>

using roadtest::shellOutput;

TEST(CheckOutRoad, SaveOverACheckedInMakefileChecksItOut)
{
    roadtest::Road r("/tmp/tarvel-checkout-XXXXXX");
    const std::filesystem::path makefile = r.dir / "app.mak";
    ASSERT_EQ(shellOutput("cd '" + r.dir.string() + "' && mkdir RCS && ci -q -u -t-first -mfirst app.mak && echo ok"),
              "ok\n");
    struct stat st;
    ASSERT_EQ(stat(makefile.c_str(), &st), 0);
    ASSERT_FALSE(st.st_mode & S_IWUSR);
    ASSERT_TRUE(r.start()) << r.problem;
    Window win = tvprog::findWindow(r.d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    roadtest::saveUntil(r.d.dpy, win, makefile, "# %Ide", "checkout_road_question");
    std::string written = tvprog::slurp(makefile);
    EXPECT_NE(written.find("# %Ide"), std::string::npos) << written;
    ASSERT_EQ(stat(makefile.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    std::string user = shellOutput("id -un");
    user = user.substr(0, user.find('\n'));
    std::string log = shellOutput("rlog -h '" + makefile.string() + "'");
    EXPECT_NE(log.find("\t" + user + ": 1.1\n"), std::string::npos) << log;
    tvprog::stop(r.prog);
}
