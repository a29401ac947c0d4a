// The log window's own commands: log files saved and loaded back through
// the file selection, menus and their sensitivity, views, new pages and
// Tearaway.
#include "log_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>


namespace fs = std::filesystem;

namespace {

std::string chosenFile;
int selectFile(Widget, const char *, const char *, char *, char *, char *result)
{
    snprintf(result, 4096, "%s", chosenFile.c_str());
    return !chosenFile.empty();
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Scratch {
    fs::path dir;
    Scratch()
    {
        char pattern[] = "/tmp/tarvel_logfiles_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() { fs::remove_all(dir); }
};

TEST(LogFiles, PageSavedAndLoadedBackAndAnEmptyLog)
{
    Scratch s;
    ProjectStandIn p;
    p.log = LogWindowCreate(p.form, &p.project, nullptr);
    LogPage *page = LogPageCreate(p.log, "RC", nullptr, nullptr, nullptr);
    LogPageAppendText(page, "one\ntwo words\nthree", False);
    logSelectFileProc = selectFile;

    // Saved: three labels, two newlines, none at the end; an existing file
    // is replaced only after the question.
    chosenFile = (s.dir / "page.log").string();
    std::ofstream(chosenFile) << "old";
    std::string asked = tvtDialogDuring([&] { LogSavePage(p.log); }, 2);  // No
    EXPECT_NE(asked.find("Overwrite"), std::string::npos) << asked;
    EXPECT_EQ(readFile(chosenFile), "old");
    tvtDialogDuring([&] { LogSavePage(p.log); }, 1);  // Yes
    EXPECT_EQ(readFile(chosenFile), "one\ntwo words\nthree");

    // Loaded back into a cleared page.
    LogPageAppendText(page, "\nextra", False);
    LogLoadPage(p.log);
    EXPECT_EQ(logLabels(page->tree), (std::vector<std::string>{"one", "two words", "three"}));
    EXPECT_EQ(page->runState & LOG_RUNNING, 0);

    // An empty log gives an empty page and no message.
    fs::path empty = s.dir / "empty.log";
    std::ofstream(empty.string()).close();
    EXPECT_EQ(tvtDialogDuring([&] { EXPECT_EQ(LogLoadPageFrom(p.log, empty.c_str()), 0); }), "");
    EXPECT_TRUE(logLabels(page->tree).empty());

    // A file that cannot be written leaves the old one as it was.
    fs::path locked = s.dir / "sub";
    fs::create_directory(locked);
    std::ofstream((locked / "kept.log").string()) << "kept";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(locked.c_str(), W_OK) != 0) {  // root writes anyway
        std::string error = tvtDialogDuring([&] { EXPECT_NE(LogSavePageTo(p.log, (locked / "kept.log").c_str()), 0); });
        EXPECT_NE(error.find("writing"), std::string::npos) << error;
        EXPECT_EQ(readFile(locked / "kept.log"), "kept");
    }
    fs::permissions(locked, fs::perms::owner_all);
    logSelectFileProc = nullptr;
}

}  // namespace
