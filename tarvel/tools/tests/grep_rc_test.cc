// Replacing in a file under GNU RCS that nobody has locked: its row checks
// it out before sed runs and keeps it for check-in, which the next search
// does with the replacement as the log message (read back with rlog).
#include <gtest/gtest.h>

#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../projedit/tests/prj_window_fixture.h"
#include "grep.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "revctl.h"
#include "protocol/originator.h"

// The AddressSanitizer runtime calls this hook at startup. With strict_memcmp=0 a memcmp is
// checked only up to the first differing byte, not over its whole length.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// Gives "" for a file that cannot be opened, so a missing backup shows up below as a failed
// comparison, not as an error here.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GrepRc, UnlockedRcsFileIsCheckedOutReplacedAndCheckedIn)
{
    prjtest::OpenedProject p(TARVEL_CPROJ_DIR, "/tmp/greprc.XXXXXX");
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    BrevPort = static_cast<unsigned short>(editor.port);
    // The backend table is global to the process, so it is loaded only when nothing has filled it
    // yet.
    if (!RcBackendTable)
        RcLoadBackends(TARVEL_TEST_ROOT);
    ASSERT_TRUE(RcBackendTable);
    RcInstallProjectProcs();
    std::string main = p.dir + "/src/main.c";
    // ci files main.c as revision 1.1, and -u leaves an unlocked, read-only working copy. -t- and
    // -m supply the texts ci would otherwise prompt for.
    ASSERT_EQ(system(("cd '" + p.dir + "/src' && mkdir RCS && ci -q -u -t-first -minitial main.c").c_str()), 0);
    PrjInstallModelHooks();
    p.open("app.mak");
    p.window->rcModule = RcFindBackendByName(RcBackendTable, "GNU RCS");
    RcRefreshProject(p.window);
    TvtPump(tvtApp(), 200);
    std::string original = slurp(main);

    std::string gnutools = p.dir + "/gnutools";
    mkdir(gnutools.c_str(), 0755);
    ASSERT_EQ(symlink("/bin/sed", (gnutools + "/sed").c_str()), 0);
    // This keeps a pointer into the local string gnutools, so it must be reset before that string
    // goes out of scope.
    grepGnuToolsDir = gnutools.c_str();
    grepIniPath = p.dir + "/tarvel.ini";
    GrepTool *tool = GrepOpenWindow(p.window->w.shell, p.window, nullptr);
    XmToggleButtonSetState(tool->stableToggle, False, True);
    XmToggleButtonSetState(tool->customToggle, True, True);
    XmTextSetString(tool->pathField, const_cast<char *>("src"));
    XmTextSetString(tool->patternField, const_cast<char *>("printf"));
    GrepStart(tool->start, tool);
    ASSERT_EQ(tool->names, std::vector<std::string>{main});

    // The two texts are set directly, since the Replace dialog is not opened here. They are Xt
    // allocations because the tool's strings are released with XtFree.
    tool->pattern = XtNewString("printf");
    tool->replacement = XtNewString("fprintf_x");
    GrepFillReplaceList(tool);
    ASSERT_EQ(tool->rows.size(), 1u);
    EXPECT_TRUE(tool->rows[0].inProject && tool->rows[0].checkOut && tool->rows[0].checkIn);
    EXPECT_FALSE(tool->rows[0].interactive);
    GrepReplaceRun(tool);
    std::string replaced = slurp(main);
    EXPECT_NE(replaced.find("fprintf_x(\"%d"), std::string::npos) << replaced;
    EXPECT_EQ(tool->checkIn.size(), 1u);
    EXPECT_EQ(slurp(main + ".bak"), original);
    // The next search checks it in with the replacement as its message.
    GrepStart(tool->start, tool);
    EXPECT_TRUE(tool->checkIn.empty());
    std::string log = prjtest::commandOutput("rlog '" + main + "'");
    EXPECT_NE(log.find("revision 1.2"), std::string::npos) << log;
    EXPECT_NE(log.find("Replace \"printf\" with \"fprintf_x\"."), std::string::npos) << log;
    // co -p prints the newest revision without touching the working file, so equality shows that
    // 1.2 holds the replaced text.
    EXPECT_EQ(prjtest::commandOutput("co -q -p '" + main + "'"), replaced);
    GrepCloseWindow(tool);
    prjtest::runWorkProcs();
    grepGnuToolsDir = nullptr;
}

} // namespace
