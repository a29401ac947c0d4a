// The tags runner over the installed etags, and the project tags over a
// project on disk.
#include <gtest/gtest.h>

#include "tags.h"

#include "libbrev/widget/beditor_tags.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_hooks.h"
#include "projectdb/pdb_lifecycle.h"
#include "toolkit/init.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One call of the runner's callback. The text is copied into a string, so a report stays readable
// after the callback returns.
struct Report {
    std::string text;  // "(null)" for none
    int kind;
    int pid;
};

// Gathers reports in the order they arrive. Its address is handed to the runner as callback data,
// so it must outlive any call the runner still makes.
struct Reports {
    std::vector<Report> all;

    static void proc(void *data, const char *text, int kind, int pid)
    {
        static_cast<Reports *>(data)->all.push_back({text ? text : "(null)", kind, pid});
    }
    // An empty text matches every report of that kind. Since proc stores a null text as "(null)",
    // that string counts the reports that came without text.
    int count(int kind, const std::string &text = "") const
    {
        int n = 0;
        for (const Report &r : all)
            n += r.kind == kind && (text.empty() || r.text == text);
        return n;
    }
    // The command line of the first child started.
    std::string started() const
    {
        for (const Report &r : all)
            if (r.kind == TAGS_REPORT_STARTED)
                return r.text;
        return "";
    }
    // Joins the output reports, so a test can search for a phrase without caring how the output
    // was cut into pieces.
    std::string output() const
    {
        std::string s;
        for (const Report &r : all)
            if (r.kind == TAGS_REPORT_OUTPUT)
                s += r.text;
        return s;
    }
    // Looks only at the last report. A done report with null text does not count, because more
    // children follow it. The list must be cleared before a second request, or the old "Done.\n"
    // makes this true at once.
    bool finished() const
    {
        return !all.empty() && ((all.back().kind == TAGS_REPORT_DONE && all.back().text == "Done.\n") ||
                                all.back().kind == TAGS_REPORT_ERROR);
    }
};

// Runs the toolkit's loop until DONE says so; false after 20 s.
template <class Done>
bool pump(Done done)
{
    // The steady clock keeps the time limit right even if the system time is changed during a run.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        // XtAppProcessEvent blocks when nothing is waiting, which would keep the deadline from
        // being checked. Asking first and sleeping 1 ms otherwise keeps the loop both responsive
        // and bounded.
        if (XtAppPending(xjtApp))
            XtAppProcessEvent(xjtApp, XtIMAll);
        else
            usleep(1000);
    }
    return true;
}

// A file that is missing or cannot be opened reads as an empty string, not as an error.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    // Replaces any earlier content. The temporary stream is closed at the end of the statement, so
    // the whole text is in the file before a child can be started on it.
    std::ofstream(path, std::ios::binary) << text;
}

// The section names of an etags file, in order.
std::vector<std::string> sections(const fs::path &tags)
{
    std::vector<std::string> names;
    std::istringstream in(readFile(tags));
    std::string line;
    // A form feed alone on a line opens a section, and the next line holds the name, a comma and a
    // size. Cutting at the last comma keeps commas within the name: "odd name, v2: x.c,40" gives
    // "odd name, v2: x.c".
    while (std::getline(in, line))
        if (line == "\f" && std::getline(in, line))
            names.push_back(line.substr(0, line.rfind(',')));
    return names;
}

// Gives the line only when the tag has exactly one place. Otherwise it gives the negated count: 0
// when the tag is not found, -2 when it is found twice, so a leftover section shows up as a wrong
// line.
long lineOf(const fs::path &tags, const std::string &tag)
{
    std::string name = tags.string();
    const char *list[] = {name.c_str(), nullptr};
    char **files, **texts, **tagFiles;
    long *lines;
    int n = BeditorDoJumpToTag(tag.c_str(), list, &files, &lines, &texts, &tagFiles, nullptr, nullptr);
    long line = n == 1 ? lines[0] : -n;
    BeditorFreeTagPlaces(n, files, lines, texts, tagFiles);
    return line;
}

// Gives each test its own directory and an empty report list, while the toolkit context is shared
// by the whole process.
class TagsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The derived fixture runs this set-up as well, so a context that already exists is kept.
        if (!xjtApp)
            xjtApp = XtCreateApplicationContext();
        TagsSetInstallRoot(TARVEL_TEST_ROOT);
        TagsInstallHooks();
        ASSERT_EQ(access(TARVEL_TEST_ROOT "/gnutools/etags", X_OK), 0)
            << "gnutools/etags is missing from the installation root (package exuberant-ctags)";
    }
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tarvel_tagsrun_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Only the path is set here. No file exists until a test or a child writes one.
        tags = dir / "TAGS";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A C file defining the function NAME on its second line.
    std::string source(const std::string &file, const std::string &name)
    {
        writeFile(dir / file, "/* " + file + " */\nint " + name + "(void) { return 0; }\n");
        return (dir / file).string();
    }

    fs::path dir, tags;
    Reports reports;
};

// The pointers refer to the strings in the argument, so that vector must stay alive and unchanged
// while the list is used. The closing null marks the end for the runner. A list built within a
// call lasts until that call returns.
std::vector<const char *> cNames(const std::vector<std::string> &names)
{
    std::vector<const char *> list;
    for (const std::string &n : names)
        list.push_back(n.c_str());
    list.push_back(nullptr);
    return list;
}

TEST_F(TagsTest, ManyLongNamesRunInSeveralChildrenAndAllGetTags)
{
    std::vector<std::string> names;
    // With this padding each path is 95 to 98 characters long, so 3000 of them come to over
    // 290,000 characters and have to be spread over many command lines.
    std::string longPart(60, 'x');
    for (int i = 0; i < 3000; i++)
        names.push_back(source("src/" + longPart + "_" + std::to_string(i) + ".c", "f" + std::to_string(i)));
    TagsRunner *r = TagsRunnerCreate(tags.c_str(), Reports::proc, &reports);
    EXPECT_EQ(r->add(r, cNames(names).data(), nullptr, "Collecting tags in file(s)"), 0);
    ASSERT_TRUE(pump([&] { return reports.finished(); }));
    int children = reports.count(TAGS_REPORT_STARTED);
    EXPECT_GE(children, 10);
    // Each child but the last ends with a null text, and only the last brings "Done.\n". With 12
    // children that makes 11 and 1.
    EXPECT_EQ(reports.count(TAGS_REPORT_DONE, "(null)"), children - 1);
    EXPECT_EQ(reports.count(TAGS_REPORT_DONE, "Done.\n"), 1);
    // The label and its line break arrive as two separate reports, ahead of the first child.
    EXPECT_EQ(reports.all.front().text, "Collecting tags in file(s)");
    EXPECT_EQ(reports.all[1].text, "\n");
    for (const Report &rep : reports.all)
        if (rep.kind == TAGS_REPORT_STARTED) {
            EXPECT_GT(rep.pid, 0);
            EXPECT_LE(rep.text.size(), size_t(TAGS_COMMAND_MAX)) << "one command line too long";
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. The -a matters: each child appends, and without it a later child would
            // overwrite the tags of the earlier ones.
            EXPECT_EQ(rep.text.rfind(std::string(TARVEL_TEST_ROOT) + "/gnutools/etags -a -o " + tags.string(), 0), 0u)
                << rep.text;
        }
    EXPECT_EQ(sections(tags).size(), 3000u);
    // The first and the last name fall into different children, so both ends of the batch are
    // looked up.
    EXPECT_EQ(lineOf(tags, "f0"), 2);
    EXPECT_EQ(lineOf(tags, "f2999"), 2);
    EXPECT_EQ(reports.count(TAGS_REPORT_ERROR), 0);
    TagsRunnerFree(r);
}

TEST_F(TagsTest, RemovalQueuedBehindRunAndOddNamesStayOneName)
{
    std::vector<std::string> names = {source("a.c", "alpha"), source("odd name, v2: x.c", "odd"),
                                      source("b.c", "beta")};
    TagsRunner *r = TagsRunnerCreate(tags.c_str(), Reports::proc, &reports);
    r->add(r, cNames(names).data(), nullptr, nullptr);
    // The rest depends on a child still running, since only then does the removal have to wait.
    ASSERT_NE(r->pid, 0);
    std::vector<std::string> gone = {names[1], names[2]};
    r->remove(r, cNames(gone).data());
    EXPECT_EQ(reports.output().find("Removing"), std::string::npos) << "removed while the child runs";
    ASSERT_TRUE(pump([&] { return reports.finished(); }));
    // The removal is already in the output when the closing "Done.\n" ends the pump, so queued
    // work is carried out before the runner says it has finished.
    EXPECT_NE(reports.output().find("Removing tags for " + names[1] + " " + names[2] + "\n"), std::string::npos);
    EXPECT_EQ(sections(tags), std::vector<std::string>{names[0]});
    EXPECT_EQ(lineOf(tags, "alpha"), 2);

    // Added again, the odd name is one argument and one section.
    reports.all.clear();
    std::vector<std::string> odd = {names[1]};
    r->add(r, cNames(odd).data(), nullptr, nullptr);
    // The reports were cleared before this add. Otherwise the "Done.\n" of the first run would end
    // the pump before the new child had done anything.
    ASSERT_TRUE(pump([&] { return reports.finished(); }));
    EXPECT_EQ(sections(tags), (std::vector<std::string>{names[0], names[1]}));
    EXPECT_EQ(lineOf(tags, "odd"), 2);
    TagsRunnerFree(r);
}

TEST_F(TagsTest, RemovalDropsOnlyTheFirstSectionOfANameAndLeavesCtagsFilesAlone)
{
    // The literals are split after \x7f because a hex escape takes in all hex digits that follow,
    // so "\x7f1" would be a different character. The name x.c has two sections, with y.c between
    // them.
    std::string etags = "\f\nx.c,10\nint x(\x7f" "1,0\n\f\ny.c,5\ny\x7f" "2,0\n\f\nx.c,10\nint x2(\x7f" "3,0\n";
    writeFile(tags, etags);
    TagsRunner *r = TagsRunnerCreate(tags.c_str(), Reports::proc, &reports);
    const char *x[] = {"x.c", nullptr};
    r->remove(r, x);
    // Checked without pumping: with no child running, the removal is done before remove returns.
    // One name takes away one section, so the second x.c stays.
    EXPECT_EQ(readFile(tags), "\f\ny.c,5\ny\x7f" "2,0\n\f\nx.c,10\nint x2(\x7f" "3,0\n");
    EXPECT_EQ(reports.output(), "Removing tags for x.c\n");

    // This format has tab-separated lines and no form feed sections, so the removal finds nothing
    // to cut and the file must stay the same byte for byte.
    std::string ctags = "x\tx.c\t1\ny\ty.c\t2\n";
    writeFile(tags, ctags);
    r->remove(r, x);
    EXPECT_EQ(readFile(tags), ctags);
    TagsRunnerFree(r);
}

TEST_F(TagsTest, OwnCommandRunsWithoutAppendOptionsAndFailuresAreReportedBeforeDone)
{
    // The space in the file name makes quoting necessary, so the expected command lines show the
    // name in single quotes while echo prints it without them.
    std::vector<std::string> names = {source("a b.c", "a")};
    // Only the file names are added to a command given by the caller, not the -a and -o used with
    // the installed etags. Exit status 127 is the usual sign that a program could not be found.
    struct Case {
        const char *command;
        std::string started;   // expected kind 2 text
        std::string output;    // expected within the output
    } cases[] = {
        {"echo hello", "echo hello '" + names[0] + "'", "hello " + names[0] + "\n"},
        {"false", "false '" + names[0] + "'", "The tags command failed (exit status 1).\n"},
        {"/nonexistent/tagger -x", "/nonexistent/tagger -x '" + names[0] + "'",
         "The tags command failed (exit status 127).\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        reports.all.clear();
        TagsRunner *r = TagsRunnerCreate(tags.c_str(), Reports::proc, &reports);
        r->add(r, cNames(names).data(), c.command, nullptr);
        ASSERT_TRUE(pump([&] { return reports.finished(); }));
        ASSERT_EQ(reports.count(TAGS_REPORT_STARTED), 1);
        // No label was passed, so the start of the child is the first report. With a label, two
        // reports would come before it.
        EXPECT_EQ(reports.all[0].text, c.started);
        EXPECT_NE(reports.output().find(c.output), std::string::npos) << reports.output();
        // A failing command is told in the output and the run still ends with "Done.\n". The error
        // kind is not used for it.
        EXPECT_EQ(reports.all.back().text, "Done.\n");
        TagsRunnerFree(r);
    }
    EXPECT_FALSE(fs::exists(tags));

    // A command line without a program cannot start: said at once, the
    // names dropped, the runner idle for the next request.
    reports.all.clear();
    TagsRunner *r = TagsRunnerCreate(tags.c_str(), Reports::proc, &reports);
    r->add(r, cNames(names).data(), "''", nullptr);
    ASSERT_EQ(reports.all.size(), 1u);
    EXPECT_EQ(reports.all[0].kind, TAGS_REPORT_ERROR);
    EXPECT_EQ(reports.all[0].text, "Cannot create arglist !\n");
    EXPECT_EQ(r->pid, 0);
    TagsRunnerFree(r);
}

TEST_F(TagsTest, FreeingDuringARunReleasesTheRunnerWhenTheChildEnds)
{
    std::vector<std::string> names = {source("a.c", "a")};
    TagsRunner *r = TagsRunnerCreate(tags.c_str(), Reports::proc, &reports);
    // In sh -c, the x becomes $0 and the file name added after it becomes $1, so the script
    // ignores both. The sleep keeps the child alive past the free, and the echo would show up as a
    // report if any were still passed on.
    r->add(r, cNames(names).data(), "sh -c 'sleep 0.3; echo late' x", nullptr);
    int pid = r->pid;
    ASSERT_GT(pid, 0);
    // Counted before the free, so a report made by the free itself would be noticed too. Below,
    // signal 0 only asks whether the process exists. An ended child that has not been waited for
    // still does, so a failing kill means it was reaped.
    size_t before = reports.all.size();
    TagsRunnerFree(r);
    // The child is reaped (and the runner freed, which LeakSanitizer checks)
    // when its output ends; nothing more is reported.
    ASSERT_TRUE(pump([&] { return kill(pid, 0) != 0; }));
    EXPECT_EQ(reports.all.size(), before);
}

// ---- project tags ------------------------------------------------------

const char kProject[] =
    "#\n#\tFile is generated automatically! Don't edit it!\n#\n"
    "# %FirstUniqueId:\t0x400010\n"
    "PROJECT_DIR = .\n\nIDE_WORKING_DIR = $(PROJECT_DIR)\n\n"
    "@TAGS@"
    "# %UniqueId:\t0x400001\n# %TreeIndex:\t0x1\n# %TargetType:\tEXE\napp :\tmain.o util.o\n\tcc -o app main.o util.o\n\n"
    "# %TargetInfo main.c\tSourceOrHeader,\tUniqueId=0x400002\tTargetType=C\n"
    "# %TargetInfo util.c\tSourceOrHeader,\tUniqueId=0x400003\tTargetType=C\n"
    "# %TargetInfo notes.txt\tSourceOrHeader,\tUniqueId=0x400004\tTargetType=TEXT\n\n"
    "# %ObjectFilesLinking\n\n"
    "# %TargetType:\tOBJ\n# %SourceTarget:\t0x400002\nmain.o : main.c\n\n"
    "# %TargetType:\tOBJ\n# %SourceTarget:\t0x400003\nutil.o : util.c\n\n";

// Records each question and returns a preset answer. The default is no, so a test has to choose
// yes before a command can be allowed.
struct Questions {
    std::vector<std::string> asked;
    int answer = PDB_ANSWER_NO;
    static int proc(const char *question, unsigned, void *data)
    {
        auto *q = static_cast<Questions *>(data);
        q->asked.push_back(question);
        return q->answer;
    }
};

class ProjectTagsTest : public TagsTest {
protected:
    // Writes a small project and opens it. It overwrites p, so a project opened earlier must be
    // freed first.
    void open(const std::string &tagsMacro = "")
    {
        std::string text = kProject;
        // Swaps the six-character placeholder for a macro line, or for nothing when no macro is
        // given: "etags" becomes "TAGS = etags" and a blank line.
        text.replace(text.find("@TAGS@"), 6, tagsMacro.empty() ? "" : "TAGS = " + tagsMacro + "\n\n");
        writeFile(dir / "app.mak", text);
        writeFile(dir / "main.c", "int main(void)\n{\n  return helper();\n}\n");
        writeFile(dir / "util.c", "\nint helper(void) { return 0; }\n");
        writeFile(dir / "notes.txt", "words\n");
        // Points the list of allowed commands into the test directory, so the user's own list is
        // neither read nor changed.
        TagsSetAllowedCommandsFile((dir / "home/tags_commands").c_str());
        p = PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(PdbPopulate(p, nullptr, nullptr), 0);
        PdbSetQuestionProc(p, Questions::proc, &questions);
        // Makes every type except TEXT searchable, which leaves notes.txt out of the collection.
        tagsTypeSearchesSymbols = [](PdbProject *, const char *type) { return strcmp(type, "TEXT") != 0 ? 1 : 0; };
    }
    // The project is freed while its directory still exists. The type hook is global, so it is
    // reset to keep it from reaching later tests.
    void TearDown() override
    {
        if (p)
            PdbFreeProject(p);
        tagsTypeSearchesSymbols = nullptr;
        TagsTest::TearDown();
    }
    int id(const char *name) { return PdbFindTargetOrFile(p, name); }
    fs::path projectTags() { return dir / ".TAGS.tv"; }

    PdbProject *p = nullptr;
    Questions questions;
};

TEST_F(ProjectTagsTest, WholeProjectThenOneEditedFile)
{
    open();
    writeFile(projectTags(), "stale\n");
    // The id -1 stands for the whole project, while other values name single files or targets.
    int whole = -1;
    ASSERT_EQ(TagsCollect(p, &whole, 1, Reports::proc, &reports, 1), 0);
    ASSERT_TRUE(pump([&] { return reports.finished(); }));
    EXPECT_EQ(reports.all[0].text, "Collecting tags in all project files");
    std::string main = (dir / "main.c").string(), util = (dir / "util.c").string();
    EXPECT_EQ(sections(projectTags()), (std::vector<std::string>{main, util})) << "notes.txt searches no symbols";
    EXPECT_EQ(lineOf(projectTags(), "helper"), 2);
    EXPECT_TRUE(questions.asked.empty());

    // An edited file: its old section goes, its new tags come last.
    writeFile(dir / "util.c", "\n\n\nint helper(void) { return 1; }\n");
    reports.all.clear();
    int utilId = id("util.c");
    ASSERT_EQ(TagsCollect(p, &utilId, 1, Reports::proc, &reports, 0), 0);
    ASSERT_TRUE(pump([&] { return reports.finished(); }));
    // The old section goes before the new tags are appended. In the other order helper would have
    // two places, and lineOf would give -2 instead of 4.
    EXPECT_EQ(reports.all[0].text, "Removing tags for " + util + "\n");
    EXPECT_EQ(reports.all[1].text, "Collecting tags in file(s)");
    EXPECT_EQ(sections(projectTags()), (std::vector<std::string>{main, util}));
    EXPECT_EQ(lineOf(projectTags(), "helper"), 4);

    // Files leaving the project lose their tags through the database's hook.
    char *gone[] = {const_cast<char *>(main.c_str())};
    // Calls the hook directly, as installed by TagsInstallHooks in the suite set-up. The file is
    // checked straight after, so the removal has to be complete on return.
    pdbTagsHooks.removeFiles(p, gone, 1);
    EXPECT_EQ(sections(projectTags()), (std::vector<std::string>{util}));
}

TEST_F(ProjectTagsTest, ProjectTagsCommandRunsOnlyWhenTheUserAllowedIt)
{
    // Naming etags in the project and naming nothing both lead to the installed etags, with no
    // permission needed.
    for (const char *plain : {"etags", ""}) {
        SCOPED_TRACE(plain);
        open(plain);
        reports.all.clear();
        int whole = -1;
        TagsCollect(p, &whole, 1, Reports::proc, &reports, 0);
        ASSERT_TRUE(pump([&] { return reports.finished(); }));
        EXPECT_NE(reports.started().find("/gnutools/etags -a -o"), std::string::npos) << reports.started();
        PdbFreeProject(p);
        // Cleared so that TearDown does not free the same project again.
        p = nullptr;
    }

    open("echo own tagger");
    int whole = -1;
    // An automatic collection skips a command not yet allowed and says so.
    reports.all.clear();
    // The last argument tells whether the user may be asked: 0 for an automatic collection, 1 for
    // a requested one. No child starts here, so the message is there without pumping.
    TagsCollect(p, &whole, 1, Reports::proc, &reports, 0);
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(reports.count(TAGS_REPORT_STARTED), 0);
    EXPECT_NE(reports.output().find("has not been allowed"), std::string::npos);
    // Asked and refused: nothing runs, nothing is kept.
    reports.all.clear();
    TagsCollect(p, &whole, 1, Reports::proc, &reports, 1);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked[0].find("echo own tagger"), std::string::npos);
    EXPECT_EQ(reports.count(TAGS_REPORT_STARTED), 0);
    // A refusal is not stored, which is why the next request asks again.
    EXPECT_FALSE(fs::exists(dir / "home/tags_commands"));
    // Allowed: it runs now and later without asking; the project file is untouched.
    std::string projectText = readFile(dir / "app.mak");
    questions.answer = PDB_ANSWER_YES;
    reports.all.clear();
    TagsCollect(p, &whole, 1, Reports::proc, &reports, 1);
    ASSERT_TRUE(pump([&] { return reports.finished(); }));
    EXPECT_EQ(reports.started().rfind("echo own tagger ", 0), 0u) << reports.started();
    EXPECT_EQ(readFile(dir / "app.mak"), projectText);
    // The command is the last field of its line, after a tab.
    EXPECT_NE(readFile(dir / "home/tags_commands").find("\techo own tagger\n"), std::string::npos);
    reports.all.clear();
    TagsCollect(p, &whole, 1, Reports::proc, &reports, 0);
    ASSERT_TRUE(pump([&] { return reports.finished(); }));
    // The two questions are the refused one and the accepted one. This last automatic run adds
    // none and still starts its child.
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(reports.count(TAGS_REPORT_STARTED), 1);
}

TEST_F(ProjectTagsTest, TagsFilesForSearchFromOptionsAndDirectories)
{
    open();
    writeFile(dir / "TAGS", "\f\n");
    writeFile(dir / "mytags", "x\tx.c\t1\n");
    writeFile(dir / "inc/tags", "x\tx.c\t1\n");
    writeFile(dir / "deep/a/b/.TAGS.tv", "\f\n");
    writeFile(dir / "abs/TAGS", "\f\n");
    // Two of the -t files do not exist and must be left out. The inc directory is named twice,
    // once absolute and once relative, and must give its tags file only once.
    std::string options = "-t mytags -t " + (dir / "abs/TAGS").string() + " -t sub/tags -t /missing/TAGS -I " +
                          dir.string() + "/inc -I inc";
    auto list = [&](const char *const *custom, int recursive) {
        std::vector<std::string> out;
        // The result is a null-terminated array. The caller frees each string and then the array,
        // and the loop also accepts a null result.
        char **files = TagsFilesForSearch(p, options.c_str(), custom, recursive);
        for (char **f = files; f && *f; f++) {
            out.push_back(fs::path(*f).lexically_relative(dir).string());
            free(*f);
        }
        free(files);
        return out;
    };
    // The later -t file comes before the earlier one, then follow the project directory's own file
    // and the include directory's.
    EXPECT_EQ(list(nullptr, 0), (std::vector<std::string>{"abs/TAGS", "mytags", "TAGS", "inc/tags"}));
    const char *custom[] = {"deep", nullptr};
    // The only tags file under deep lies two levels further down, so it is found with the
    // recursive flag and missed without it.
    EXPECT_EQ(list(custom, 1), (std::vector<std::string>{"abs/TAGS", "mytags", "TAGS", "inc/tags", "deep/a/b/.TAGS.tv"}));
    EXPECT_EQ(list(custom, 0), (std::vector<std::string>{"abs/TAGS", "mytags", "TAGS", "inc/tags"}));

    char *include = TagsIncludeOptions(p, "-I");
    EXPECT_EQ(std::string(include), "-I " + dir.string() + "/");
    free(include);
}

}  // namespace
