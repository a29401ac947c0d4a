// The log as start-up leaves it: the shipped tool configuration read and
// set up, its tools handed to the log and the shipped build-output filters
// loaded. A build in a project log without tools of its own is classified
// through the configuration's tools and the filter groups named after them.
#include <gtest/gtest.h>

#include "../../tools/tests/log_test_support.h"
#include "cnf_testutil.h"

#include <algorithm>
#include <string>
#include <vector>

// Xlib compares resource quarks with memcmp over the new name's length,
// past the end of a shorter stored name (the log's tree widget class):
// only the bytes memcmp needs are checked here.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

bool hasLine(const std::vector<std::string> &lines, const std::string &prefix, const std::string &part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
        return l.compare(0, prefix.size(), prefix) == 0 && l.find(part) != std::string::npos;
    });
}

TEST_F(CnfTest, StartedLogClassifiesBuildOutputWithTheConfiguredTools)
{
    // The start-up sequence of the program: read, set up, hand to the log.
    std::string path = std::string(TARVEL_TEST_ROOT) + "/tarvel.cnf";
    AppToolConfigRead(path.c_str());
    ASSERT_EQ(AppToolConfigSetup(TARVEL_TEST_ROOT), 0);
    AppToolConfigStartLog(tvtTop());
    EXPECT_EQ(messages, std::vector<std::string>{}); // the filters read cleanly

    TempDir dir;
    dir.write("broken.c", "int f(void)\n{\n    return missing;\n}\n");
    dir.write("lexer.l", "%%\n[a-z  ECHO;\n");
    dir.write("Makefile", "all:\n\tgcc -c broken.c\nscan:\n\tflex lexer.l\n");
    ProjectStandIn p; // no tools of its own: the configuration's are used
    std::string command = "cd " + dir.path + " && make -k all scan";
    LogRunCommand(p.form, &p.log, &p.project, command.c_str(), nullptr, nullptr, False);
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(logWaitIdle(page));
    std::vector<std::string> lines = logLabels(page->tree);
    std::string all = logJoined(page->tree);
    // CC (gcc): the compiler's error, then make's own message of the target.
    EXPECT_TRUE(hasLine(lines, "error \"broken.c\" 3 ", "missing")) << all;
    EXPECT_TRUE(hasLine(lines, "error \"Makefile\" 2 ", "Error 1")) << all;
    // LEX (flex): its message names the scanner's line.
    EXPECT_TRUE(hasLine(lines, "error \"lexer.l\" ", "")) << all;
}

} // namespace
