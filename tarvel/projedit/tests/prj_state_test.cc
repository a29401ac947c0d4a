// The project state file: every section written and read back, the list
// forms with blanks and commas, the temporary file that replaces the old
// one only after a complete write, and the reader's tolerance.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "prjwin.h"
#include "prjview.h"

namespace {

// Texts handed to the condition dialog, in order. SetUp empties the list, so a test can check for
// silence as well as for a certain message.
std::vector<std::string> messages;

// Installed as prjConditProc, it answers 1 at once instead of waiting for a person. The reader
// test later puts in a handler that answers 2.
int recordCondit(Widget, const char *, int, const char *text)
{
    messages.push_back(text);
    return 1;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    // The unnamed stream truncates the file and closes it at the end of the statement, so the text
    // is complete on disk before a reader opens it.
    std::ofstream(path) << text;
}

// A heap copy from Xt's allocator, so that no field of a record points at a literal.
char *S(const char *text) { return XtNewString(text); }

// One slot more than the list needs, zeroed by XtCalloc, ends the array: three strings take four
// slots. The environment has no count beside it and depends on that null; the other lists carry a
// count.
char **strings(std::vector<const char *> list)
{
    auto **array = reinterpret_cast<char **>(XtCalloc(list.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < list.size(); i++)
        array[i] = S(list[i]);
    return array;
}

// Names a node in one of two ways: by its unique id with a null path, or by its path with id 0.
// Without parameters the count is 0 and the array stays null.
NodeRef ref(int uid, const char *path, const char *command = nullptr, std::vector<const char *> params = {})
{
    NodeRef r{};
    r.uniqueId = uid;
    r.path = path ? S(path) : nullptr;
    r.command = command ? S(command) : nullptr;
    r.paramCount = int(params.size());
    r.params = params.empty() ? nullptr : strings(params);
    return r;
}

// Copies the structs but not their strings, so the array takes over the pointers made by ref().
// There is no end mark: the caller sets the matching count itself.
NodeRef *refs(std::vector<NodeRef> list)
{
    auto *array = reinterpret_cast<NodeRef *>(XtCalloc(list.size(), sizeof(NodeRef)));
    for (size_t i = 0; i < list.size(); i++)
        array[i] = list[i];
    return array;
}

// Gives each test a directory and a window record of its own. The fixture frees that record; a
// record a test gets from readBack or newWindow is the test's to free.
class StateFile : public ::testing::Test {
protected:
    std::string dir;
    ProjectWindow *window = nullptr;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/prjstate.XXXXXX";
        dir = mkdtemp(tmpl);
        messages.clear();
        // Set for every test, since the reader test leaves its own handler behind; set before
        // newWindow, so that a message from there would be recorded too.
        prjConditProc = recordCondit;
        window = newWindow();
    }
    void TearDown() override
    {
        if (window)
            PrjFreeWindowRecord(window);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    ProjectWindow *newWindow()
    {
        ProjectWindow *w = PrjNewWindowRecord(nullptr, False, (dir + "/demo.mak").c_str(), nullptr, nullptr,
                                              nullptr, nullptr);
        EXPECT_TRUE(w);
        return w;
    }
    // Spelled out here and not asked of PrjStateFileName, so the tests notice if the name changes:
    // demo.mak gives .demo.tv_prj.
    std::string stateFile() { return dir + "/.demo.tv_prj"; }
    // A fresh record that reads the state file of this one.
    ProjectWindow *readBack()
    {
        // Nothing is copied from the fixture's window, so a value found in the new record came
        // from the file or is a default.
        ProjectWindow *w = newWindow();
        EXPECT_TRUE(PrjReadStateFile(w));
        return w;
    }
};

TEST_F(StateFile, NamesFollowWorkingRootAndProjectName)
{
    char buffer[PRJ_PATH_MAX];
    EXPECT_EQ(std::string(PrjStateFileName(window, buffer)), dir + "/.demo.tv_prj");
    EXPECT_EQ(std::string(PrjOldStateFileName(window, buffer)), dir + "/demo.prj");
}

TEST_F(StateFile, EverySectionReadsBackAsWritten)
{
    ProjectViewState *v = window->view;
    snprintf(v->geometry, sizeof v->geometry, "640x480+10-20");
    snprintf(v->logGeometry, sizeof v->logGeometry, "500x200+0+0");
    v->logPaneHeight = 150;
    // Position 1 stays 0 between two set ones, so a shift by one place shows when the three are
    // read back.
    v->logFoldersState[0] = 1, v->logFoldersState[2] = 1;
    v->treeOrigin[0] = 3, v->treeOrigin[1] = 44;
    v->treeSelected = S("1.1.3");
    v->treeSortKind = 2, v->treeSortDescending = 1;
    v->deskOrigin[1] = 7;
    v->deskCurrent = 0x400012;
    v->smallIcons = 1;
    v->logShowPrompt = 1;
    v->viewsOrientation = 2;
    v->currentView = 2;
    window->editorOpenMode = 3;
    window->logAsTearOff = 1;
    window->lastNewTargetType = S("EXECUTABLE");
    window->lastNewSourceType = S("C");
    window->rcOptions = S("-d /repo");
    // Blank, comma and double quotes together: a path that would break if it were cut at
    // separators or its quotes were not restored.
    window->exportPath = S("/tmp/out dir, \"x\"/Makefile");
    window->exportTarget = 0x400003;
    window->exportStat.st_size = 1234;
    window->exportStat.st_mtime = 1700000000;
    // Multiples of 17 run from 0x00 to 0xff (15 * 17 = 255), so the digest has a zero byte in
    // front and bytes above 127 at its end.
    for (int i = 0; i < 16; i++)
        window->exportDigest[i] = (unsigned char)(i * 17);

    v->viewAreaCount = 2;
    v->viewAreas = reinterpret_cast<ViewArea *>(XtCalloc(2, sizeof(ViewArea)));
    // Filled by position, with the desk origin before the tree origin: {3, 4} comes back as
    // deskOrigin and {1, 2} as treeOrigin. A member added or moved in ViewArea shifts these
    // values.
    v->viewAreas[0] = ViewArea{1, 200, {3, 4}, {1, 2}, S("/home/u/my src, old"), 120, 3,
                               S("Name:0,%30;Size:3,%10"), 2, 1, 0, S("*.c"), 1};
    // The null directory reads back as an empty string. The pattern position is 2, so "*.h" is not
    // kept and reads back as "*".
    v->viewAreas[1] = ViewArea{3, 180, {0, 0}, {0, 0}, nullptr, 0, 0, nullptr, 0, 0, 2, S("*.h"), 2};

    const char *blanks = "/src dir/a file.c", *commas = "/lib,old/x,y.c";
    v->openedCount = 3;
    v->openedItems = strings({"1.1", blanks, commas});
    v->editedCount = 2;
    v->editedNodes = refs({ref(0x400005, nullptr), ref(0, blanks)});
    v->viewedCount = 1;
    v->viewedNodes = refs({ref(0, commas)});
    v->reservedCount = 3;
    // XtCalloc leaves the members not set below at zero: the second entry has only an id, the
    // third a path and flags but no version or checksum.
    v->reserved = reinterpret_cast<ReservedFile *>(XtCalloc(3, sizeof(ReservedFile)));
    v->reserved[0].path = S(blanks);
    for (int i = 0; i < 16; i++)
        v->reserved[0].cksum[i] = (unsigned char)(255 - i);
    v->reserved[0].version = S("1.4");
    v->reserved[0].flags = 0x2c;
    v->reserved[1].uniqueId = 0x400007;
    v->reserved[2].path = S(commas);
    v->reserved[2].flags = 1;
    v->debuggerCount = 1;
    v->debuggers = refs({ref(0x400005, nullptr, "gdb %f")});
    v->defaultActionCount = 1;
    v->defaultActions = refs({ref(0, "/tools/run me.sh", "sh %f")});
    // Holds semicolons, an empty entry in the middle and one entry more than the file takes: "a"
    // to "j;" come back, "k" does not.
    std::vector<const char *> eleven = {"a", "b;c", "", "d", "e", "f", "g", "h", "i", "j;", "k"};
    v->runParamCount = 1;
    v->runParameters = refs({ref(0x400005, nullptr, nullptr, eleven)});
    v->makeParamCount = 1;
    v->makeParameters = refs({ref(0, "/sub/x.o", nullptr, {"-k", "CFLAGS=-O2"})});
    v->folderPropCount = 1;
    v->folderProperties = reinterpret_cast<FolderProperties **>(XtCalloc(1, sizeof(FolderProperties *)));
    auto *fp = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
    fp->uniqueId = 0x400009;
    // "%d.h" would come out changed if a filter were ever used as a printf format, and "a;b" would
    // split if semicolons were not protected.
    fp->includeFilters = strings({"*.c", "%d.h", "a;b"});
    fp->includeCount = 3;
    fp->excludeFilters = strings({"*.o"});
    fp->excludeCount = 1;
    fp->rcOptions = S("-m \"msg\"");
    fp->doRescan = 1;
    fp->sortKind = 1;
    fp->sortDescending = 1;
    v->folderProperties[0] = fp;
    // The entry starting with _XJT_ must stay out of the file, so PATH, third here, is second when
    // read back.
    window->environment = strings({"CC=gcc -O2", "_XJT_HIDDEN=1", "PATH=/opt/bin:/usr/bin"});

    ASSERT_TRUE(PrjSaveViewState(window));
    EXPECT_TRUE(messages.empty());
    std::string text = readFile(stateFile());
    // rfind with position 0 can match only at the very start, so this checks that the file begins
    // with the heading.
    EXPECT_EQ(text.rfind("# Tarvel project state of the `demo' project.\n", 0), 0u);
    EXPECT_NE(text.find("\n[Tarvel Version]\nversion = 2013\n"), std::string::npos);
    EXPECT_EQ(text.find("_XJT_HIDDEN"), std::string::npos);
    EXPECT_NE(text.find("fsd.orientation=\"vertical\""), std::string::npos);
    EXPECT_NE(text.find("%d.h"), std::string::npos);

    ProjectWindow *r = readBack();
    ProjectViewState *b = r->view;
    EXPECT_TRUE(b->geometryRead);
    EXPECT_STREQ(b->geometry, "640x480+10-20");
    EXPECT_STREQ(b->logGeometry, "500x200+0+0");
    EXPECT_EQ(b->logPaneHeight, 150);
    EXPECT_EQ(b->logFoldersState[0], 1);
    EXPECT_EQ(b->logFoldersState[1], 0);
    EXPECT_EQ(b->logFoldersState[2], 1);
    EXPECT_EQ(b->treeOrigin[1], 44);
    EXPECT_STREQ(b->treeSelected, "1.1.3");
    EXPECT_EQ(b->treeSortKind, 2);
    EXPECT_EQ(b->treeSortDescending, 1);
    EXPECT_EQ(b->deskOrigin[1], 7);
    EXPECT_EQ(b->deskCurrent, 0x400012);
    EXPECT_EQ(b->smallIcons, 1);
    EXPECT_EQ(b->logShowPrompt, 1);
    EXPECT_EQ(b->viewsOrientation, 2);
    EXPECT_EQ(b->currentView, 2);
    EXPECT_EQ(r->editorOpenMode, 3);
    EXPECT_EQ(r->logAsTearOff, 1);
    EXPECT_STREQ(r->lastNewTargetType, "EXECUTABLE");
    EXPECT_STREQ(r->lastNewSourceType, "C");
    EXPECT_STREQ(r->rcOptions, "-d /repo");
    EXPECT_STREQ(r->exportPath, "/tmp/out dir, \"x\"/Makefile");
    EXPECT_EQ(r->exportTarget, 0x400003);
    EXPECT_EQ(r->exportStat.st_size, 1234);
    EXPECT_EQ(r->exportStat.st_mtime, 1700000000);
    EXPECT_EQ(memcmp(r->exportDigest, window->exportDigest, 16), 0);
    // The test sets no project options, so these come from the program itself and only their
    // presence is checked.
    ASSERT_TRUE(b->projectOptions);

    // List counts are asserted rather than expected, because the lines after them index the arrays
    // and would run past a shorter one.
    ASSERT_EQ(b->viewAreaCount, 2);
    const ViewArea &a = b->viewAreas[0];
    EXPECT_EQ(a.currentTab, 1);
    EXPECT_EQ(a.size, 200);
    EXPECT_EQ(a.treeOrigin[0], 1);
    EXPECT_EQ(a.deskOrigin[1], 4);
    EXPECT_STREQ(a.directory, "/home/u/my src, old");
    EXPECT_EQ(a.dirTreeWidth, 120);
    EXPECT_EQ(a.representation, 3);
    EXPECT_STREQ(a.fullInfoLayout, "Name:0,%30;Size:3,%10");
    EXPECT_EQ(a.sortColumn, 2);
    EXPECT_EQ(a.sortDescending, 1);
    EXPECT_STREQ(a.filterPattern, "*.c");
    EXPECT_EQ(a.orientation, 1);
    EXPECT_EQ(b->viewAreas[1].currentTab, 3);
    EXPECT_STREQ(b->viewAreas[1].filterPattern, "*") << "a pattern position other than 0 is written as *";
    EXPECT_STREQ(b->viewAreas[1].directory, "");
    EXPECT_EQ(b->viewAreas[1].orientation, 2);

    ASSERT_EQ(b->openedCount, 3);
    EXPECT_STREQ(b->openedItems[1], blanks);
    EXPECT_STREQ(b->openedItems[2], commas);
    ASSERT_EQ(b->editedCount, 2);
    EXPECT_EQ(b->editedNodes[0].uniqueId, 0x400005);
    EXPECT_STREQ(b->editedNodes[1].path, blanks);
    ASSERT_EQ(b->viewedCount, 1);
    EXPECT_STREQ(b->viewedNodes[0].path, commas);
    ASSERT_EQ(b->reservedCount, 3);
    EXPECT_STREQ(b->reserved[0].path, blanks);
    EXPECT_EQ(memcmp(b->reserved[0].cksum, v->reserved[0].cksum, 16), 0);
    EXPECT_STREQ(b->reserved[0].version, "1.4");
    EXPECT_EQ(b->reserved[0].flags, 0x2cu);
    EXPECT_EQ(b->reserved[1].uniqueId, 0x400007);
    EXPECT_FALSE(b->reserved[1].path);
    EXPECT_STREQ(b->reserved[2].path, commas);
    EXPECT_EQ(b->reserved[2].flags, 1u);

    ASSERT_EQ(b->debuggerCount, 1);
    EXPECT_EQ(b->debuggers[0].uniqueId, 0x400005);
    EXPECT_STREQ(b->debuggers[0].command, "gdb %f");
    ASSERT_EQ(b->defaultActionCount, 1);
    EXPECT_STREQ(b->defaultActions[0].path, "/tools/run me.sh");
    EXPECT_STREQ(b->defaultActions[0].command, "sh %f");
    ASSERT_EQ(b->runParamCount, 1);
    ASSERT_EQ(b->runParameters[0].paramCount, 10) << "an eleventh parameter is not written";
    for (int i = 0; i < 10; i++)
        EXPECT_STREQ(b->runParameters[0].params[i], eleven[i]);
    ASSERT_EQ(b->makeParamCount, 1);
    EXPECT_STREQ(b->makeParameters[0].path, "/sub/x.o");
    ASSERT_EQ(b->makeParameters[0].paramCount, 2);
    EXPECT_STREQ(b->makeParameters[0].params[1], "CFLAGS=-O2");

    ASSERT_EQ(b->folderPropCount, 1);
    FolderProperties *p = b->folderProperties[0];
    EXPECT_EQ(p->uniqueId, 0x400009);
    ASSERT_EQ(p->includeCount, 3);
    EXPECT_STREQ(p->includeFilters[1], "%d.h");
    EXPECT_STREQ(p->includeFilters[2], "a;b");
    ASSERT_EQ(p->excludeCount, 1);
    EXPECT_STREQ(p->rcOptions, "-m \"msg\"");
    EXPECT_EQ(p->doRescan, 1);
    EXPECT_EQ(p->doReparse, 0);
    EXPECT_EQ(p->sortKind, 1);
    EXPECT_EQ(p->sortDescending, 1);

    // The list has no count; the null at index 2 proves that exactly two entries came back.
    ASSERT_TRUE(r->environment);
    EXPECT_STREQ(r->environment[0], "CC=gcc -O2");
    EXPECT_STREQ(r->environment[1], "PATH=/opt/bin:/usr/bin");
    EXPECT_FALSE(r->environment[2]);
    PrjFreeWindowRecord(r);
}

TEST_F(StateFile, LongListsContinueOnNumberedLines)
{
    // Four entries of 20 characters and a fifth of LENGTH: a line of 120
    // characters takes one more entry, a line of 121 ends there.
    struct Case {
        size_t length;
        bool sixthOnLineTwo;
    } cases[] = {{36, false}, {37, true}};
    for (const Case &c : cases) {
        std::vector<std::string> entries;
        // "/folder" and one digit are 8 characters, the x's 12 more: 20.
        for (int i = 0; i < 4; i++)
            entries.push_back("/folder" + std::to_string(i) + std::string(12, 'x'));
        entries.push_back("/" + std::string(c.length - 1, 'y'));
        entries.push_back("/last");
        ProjectViewState *v = window->view;
        // Drops the lists of the round before. v was taken before this call and is used after it,
        // so PrjFreeViewState must empty the view in place and keep the struct itself.
        PrjFreeViewState(window);
        v->openedCount = int(entries.size());
        v->openedItems = reinterpret_cast<char **>(XtCalloc(entries.size(), sizeof(char *)));
        for (size_t i = 0; i < entries.size(); i++)
            v->openedItems[i] = S(entries[i].c_str());
        ASSERT_TRUE(PrjSaveViewState(window));
        std::string text = readFile(stateFile());
        size_t section = text.find("[Opened Items]\n");
        ASSERT_NE(section, std::string::npos);
        bool lineTwo = text.find("\n2 = /last\n", section) != std::string::npos;
        EXPECT_EQ(lineTwo, c.sixthOnLineTwo) << c.length << "\n" << text.substr(section, 200);
        ProjectWindow *r = readBack();
        // However the lines were divided, the reader must join them into one list of six in the
        // same order.
        ASSERT_EQ(r->view->openedCount, 6);
        EXPECT_EQ(r->view->openedItems[4], entries[4]);
        EXPECT_STREQ(r->view->openedItems[5], "/last");
        PrjFreeWindowRecord(r);
    }
}

TEST_F(StateFile, FailedWriteKeepsOldFileAndIsReported)
{
    writeFile(stateFile(), "# old state\n");
    window->view->openedCount = 1;
    window->view->openedItems = strings({"1.1"});
    // A file size limit makes the write fail part way (root ignores
    // permissions, so read-only directories prove nothing here).
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // The heading takes 46 bytes and the version section 33 more, so no state file fits in 64.
    // Only the soft limit is lowered: an ordinary process could not raise the hard one again.
    small.rlim_cur = 64;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. When it is
    // ignored, the write returns an error that the save can report.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    Boolean saved = PrjSaveViewState(window);
    // Put back before any check, because the limit holds for the whole process, its own output
    // included, and the commands run by system() would inherit it.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(stateFile()), "# old state\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Can't write project state file."), std::string::npos) << messages[0];
    // -A lists names with a leading dot. Only the state file itself may match; "count" does not
    // contain tv_prj. grep fails when nothing matches, so the exit status also shows that the old
    // file is there.
    std::string listing = "ls -A '" + dir + "' | grep -c tv_prj > '" + dir + "/count'";
    EXPECT_EQ(system(listing.c_str()), 0);
    EXPECT_EQ(readFile(dir + "/count"), "1\n") << "the temporary file is removed";

    // A directory that cannot take the file: nothing written, reported.
    snprintf(window->workingRoot, sizeof window->workingRoot, "%s/missing", dir.c_str());
    EXPECT_FALSE(PrjSaveViewState(window));
    // The list still holds the first failure's message, so the new one is the second.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].rfind("Can't create project state file.\n", 0), 0u) << messages[1];
}

TEST_F(StateFile, ReaderToleratesOddAndOldFiles)
{
    struct Case {
        const char *orientation;
        // Only "horizontal" gives 2; an unknown or empty word falls back to 1, as "vertical" does.
        int expected;
    } cases[] = {{"vertical", 1}, {"horizontal", 2}, {"diagonal", 1}, {"", 1}};
    for (const Case &c : cases) {
        writeFile(stateFile(), std::string("[Geometry]\nprj.views.orientation = ") + c.orientation +
                                   "\nprj.log_pane_height = many\n"
                                   "\n[View Areas]\n1 = current_tab=1\n7 = current_tab=3, fsd.filter_pattern=\"\"\n"
                                   "2 = current_tab=2, fsd.orientation=\"vertical\"\n"
                                   "\n[Run Parameters]\n/a = \n/b = x\n");
        ProjectWindow *r = readBack();
        EXPECT_EQ(r->view->viewsOrientation, c.expected) << c.orientation;
        EXPECT_EQ(r->view->logPaneHeight, 0);
        ASSERT_EQ(r->view->viewAreaCount, 3);
        EXPECT_EQ(r->view->viewAreas[0].currentTab, 1);
        EXPECT_EQ(r->view->viewAreas[1].currentTab, 2);
        EXPECT_EQ(r->view->viewAreas[1].orientation, 1);
        EXPECT_EQ(r->view->viewAreas[2].currentTab, 3) << "line 7 is clamped to the last record";
        EXPECT_STREQ(r->view->viewAreas[2].filterPattern, "*");
        // "/a" keeps its record although it has no parameters, so the count is 2 and "/b" is at
        // index 1.
        ASSERT_EQ(r->view->runParamCount, 2);
        EXPECT_EQ(r->view->runParameters[0].paramCount, 0) << "a single empty parameter gives no list";
        EXPECT_EQ(r->view->runParameters[1].paramCount, 1);
        PrjFreeWindowRecord(r);
    }

    // Only an old state file: its options are taken and it is moved.
    unlink(stateFile().c_str());
    writeFile(dir + "/demo.prj", "[Project Options]\n1 = -tb -sb\n");
    ProjectWindow *r = readBack();
    EXPECT_STREQ(r->view->projectOptions, "-tb -sb");
    // Moved means both: the file exists under the new name and is gone under the old one.
    EXPECT_NE(access(stateFile().c_str(), R_OK), -1);
    EXPECT_EQ(access((dir + "/demo.prj").c_str(), F_OK), -1);
    PrjFreeWindowRecord(r);

    // A folder naming a back end while none is loaded asks; No abandons.
    writeFile(stateFile(), "[Folder Properties]\n400009 = rc_module=\"RCS\", sorting=\"2,v\"\n");
    // Without a capture the lambda converts to a plain function pointer; it can reach messages
    // because that is a global.
    prjConditProc = [](Widget, const char *, int, const char *text) {
        messages.push_back(text);
        return 2;
    };
    // Made with newWindow, since readBack expects the read to succeed.
    ProjectWindow *refused = newWindow();
    EXPECT_FALSE(PrjReadStateFile(refused));
    // The refusal marks the record as closing but does not free it; the test still does that
    // below.
    EXPECT_TRUE(refused->closing & PRJ_CLOSING);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("isn't supported"), std::string::npos);
    PrjFreeWindowRecord(refused);

    // With the back ends loaded the folder keeps its back end without a word.
    messages.clear();
    // Index 0 gives a name and null ends the list. The file's "RCS" is accepted against "GNU RCS"
    // and kept as it was written.
    prjRcProcs.backendName = [](int index) -> const char * { return index == 0 ? "GNU RCS" : nullptr; };
    ProjectWindow *kept = newWindow();
    // Reads the same file the refused record was given. The handler still answers 2, so a question
    // here would show as a message.
    EXPECT_TRUE(PrjReadStateFile(kept));
    EXPECT_TRUE(messages.empty());
    ASSERT_GE(kept->view->folderPropCount, 1);
    EXPECT_STREQ(kept->view->folderProperties[0]->rcModule, "RCS");
    // prjRcProcs is global and SetUp does not reset it, so the name lookup would otherwise stay in
    // force for later tests.
    prjRcProcs.backendName = nullptr;
    PrjFreeWindowRecord(kept);
}

} // namespace
