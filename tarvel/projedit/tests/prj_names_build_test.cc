// Sources whose names the shell would read as code (a blank, a quote, "$",
// backticks, "$(...)") added to a project as the project window adds
// files, built by real make and gcc through the working makefile that the
// window writes when make runs, with the shipped build rules of
// tarvel.cnf: each builds as that one file and no name runs as a command.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prj_window_fixture.h"
#include "prjhooks.h"
#include "prjmake.h"
#include "prjtypes.h"
#include "projectdb/pdb_workcopy.h"
#include "toolcnf.h"

namespace {

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(HostileNames, EachSourceBuildsAsOneFileAndNoNameRuns)
{
    prjtest::OpenedProject project("names", "/tmp/prj names.XXXXXX");
    const std::string dir = project.dir;
    const std::vector<std::string> stems = {"plain", "sp ace", "quo'te", "dol$lar", "back`touch T`tick", "$(touch X)",
                                            "two  blanks"};
    for (size_t i = 0; i < stems.size(); i++)
        std::ofstream(dir + "/" + stems[i] + ".c") << "int f" << i << "(void) { return " << i << "; }\n";
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
        ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
    }
    appMessageHook = [](int, const char *text) { ADD_FAILURE() << text; };
    PrjInstallModelHooks();
    PrjInstallTypeHooks();
    project.open("app.mak");
    PdbProject *model = project.window->model;
    PdbTarget *app = PdbFindRuleTarget(model, "app");
    ASSERT_NE(app, nullptr);
    int appId = app->id;
    // Added in place as C sources, as the window's file type of "*.c" says.
    for (const std::string &stem : stems)
        ASSERT_GE(PdbAddFileToParent(model, appId, (dir + "/" + stem + ".c").c_str(), nullptr, 0, 1, "C"), 0)
            << stem << ": " << PdbGetErrorDetail();

    // The working makefile as make gets it, written when make runs.
    ASSERT_EQ(PrjWriteMakefile(nullptr, project.window), 0);
    // -k: every object is tried, also after one failed.
    std::string made = prjtest::commandOutput("cd '" + dir + "' && make -k -f app.wrk app 2>&1; echo status $?");
    EXPECT_NE(made.find("status 0"), std::string::npos) << made << prjtest::commandOutput("cat '" + dir + "/app.wrk'");
    for (const std::string &stem : stems) {
        EXPECT_TRUE(exists(dir + "/" + stem + ".o")) << stem << ".o not built\n" << made;
    }
    EXPECT_FALSE(exists(dir + "/X")) << "a name ran as a command";
    EXPECT_FALSE(exists(dir + "/T")) << "a name ran as a command";
    // make -n -B hands every object's name to the shell whole.
    std::string plan = prjtest::commandOutput("cd '" + dir + "' && make -n -B -f app.wrk app 2>&1");
    for (const std::string &stem : stems) {
        std::string quoted = "'";
        for (char c : stem)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        EXPECT_NE(plan.find(quoted + ".o'"), std::string::npos) << plan;
    }
}
