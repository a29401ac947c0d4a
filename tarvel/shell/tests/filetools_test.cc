// The main window's file tools on the test display: files dropped on a
// desk, the terminal command line and xterm through our runner, editing in
// our editor server (a real process on a private port), and the shared
// file selection.
#include <gtest/gtest.h>

#include <Xm/Text.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "base/ini.h"
#include "base/strpkg.h"
#include "cnf_testutil.h"
#include "filetools.h"
#include "protocol/originator.h"
#include "shell.h"
#include "itemviews/PrjTree.h"
#include "toolkit/help.h"
#include "toolkit/process.h"
#include "widgets/FileSD.h"

namespace fs = std::filesystem;

// What the program's main.cc and options define.
Widget appMainWindow, appMessageArea;
char *appUserName = (char *)"tester";
std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
const char *appReadyText = "Ready";
Boolean appCrispMode;
std::string terminalOption;
std::string AppOptionText(const char *name) { return !strcmp(name, "-terminal") ? terminalOption : ""; }
char **AppEnvironment(void) { return environ; }
void AppProgress(Boolean) {}
// The projects manager's starter, less its window properties.
int AppRunProcess(Widget w, const char *command, char **) { return XjtRunProcess(w, command); }
void AppSetBusySelection(Widget, Boolean) {}

namespace {

int questionAnswer;
int askedCount;
std::string lastQuestion;
int answerQuestion(const char *text)
{
    askedCount++;
    lastQuestion = text ? text : "";
    return questionAnswer;
}

class FileTools : public CnfTest {
protected:
    TempDir dir;
    fs::path root;

    void SetUp() override
    {
        CnfTest::SetUp();
        root = dir.path;
        appIniPath = dir.path + "/tarvel.ini";
        appProjectsHome = appHomeDir = dir.path;
        appAskHook = answerQuestion;
        askedCount = 0;
    }
    void TearDown() override
    {
        appAskHook = nullptr;
        CnfTest::TearDown();
    }
    void write(const fs::path &p, const std::string &text)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
};

// Copy and move take a directory with its contents; a move removes its
// source only once it was copied whole; failures come in one message.
TEST_F(FileTools, DroppedFilesAreCopiedMovedAndLinked)
{
    write(root / "src/a.txt", "a");
    write(root / "src/tree/sub/b.txt", "b");
    write(root / "src/keep/c.txt", "c");
    fs::create_directories(root / "to");
    write(root / "to/keep", "a file where the directory would go");

    std::string a = (root / "src/a.txt").string(), tree = (root / "src/tree").string(),
                keep = (root / "src/keep").string(), to = (root / "to").string();
    char *copy[] = {a.data(), tree.data()};
    EXPECT_EQ(AppCopyFiles(tvtTop(), to.c_str(), copy, 2, False), 2);
    EXPECT_EQ(fileText(root / "to/a.txt"), "a");
    EXPECT_EQ(fileText(root / "to/tree/sub/b.txt"), "b");
    EXPECT_TRUE(fs::exists(root / "src/tree/sub/b.txt"));
    EXPECT_TRUE(messages.empty());

    // The move of "keep" cannot copy (a file has its name): the source
    // stays; "tree" moves.
    fs::remove_all(root / "to/tree");
    char *move[] = {keep.data(), tree.data()};
    EXPECT_EQ(AppCopyFiles(tvtTop(), to.c_str(), move, 2, True), 1);
    EXPECT_TRUE(fs::exists(root / "src/keep/c.txt")) << "a source removed before its copy succeeded";
    EXPECT_FALSE(fs::exists(root / "src/tree"));
    EXPECT_EQ(fileText(root / "to/tree/sub/b.txt"), "b");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Can't copy"), std::string::npos) << messages[0];
    messages.clear();

    // Links: one made, two that exist already told together.
    char *link[] = {a.data(), a.data(), keep.data()};
    fs::create_directories(root / "links");
    write(root / "links/keep", "x");
    EXPECT_EQ(AppLinkFiles(tvtTop(), (root / "links").c_str(), link, 3), 1);
    EXPECT_EQ(fs::read_symlink(root / "links/a.txt"), a);
    ASSERT_EQ(messages.size(), 1u);
    size_t first = messages[0].find("Can't create symbolic link");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(messages[0].find("\nCan't create symbolic link", first + 1), std::string::npos) << messages[0];
}

// A move that breaks off part-way, at a file that cannot be copied (a
// socket), leaves every file of its source where it was.
TEST_F(FileTools, MoveThatFailsPartWayLeavesTheSourceWhole)
{
    write(root / "src/tree/a.txt", "a");
    write(root / "src/tree/sub/b.txt", "b");
    write(root / "src/tree/z.txt", "z");
    std::string sock = (root / "src/tree/sub/sock").string();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << strerror(errno);
    close(fd);
    fs::create_directories(root / "to");
    std::string tree = (root / "src/tree").string();
    char *files[] = {tree.data()};
    EXPECT_EQ(AppCopyFiles(tvtTop(), (root / "to").c_str(), files, 1, True), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Can't copy\n^b`" + sock + "'^b"), std::string::npos) << messages[0];
    for (const char *name : {"a.txt", "sub/b.txt", "z.txt"})
        EXPECT_EQ(fileText(root / "src/tree" / name), std::string(1, *fs::path(name).filename().c_str())) << name;
    EXPECT_TRUE(fs::is_socket(sock));
}

// A directory dropped on itself or on a folder below it (also through a
// link) is refused at once with both paths named; nothing is created and
// a move keeps its source.
TEST_F(FileTools, DirectoryIsNotCopiedIntoItself)
{
    write(root / "src/tree/sub/b.txt", "b");
    fs::create_directory_symlink(root / "src/tree/sub", root / "view");
    std::string tree = (root / "src/tree").string();
    const std::string targets[] = {tree, (root / "src/tree/sub").string(), (root / "view").string()};
    for (const std::string &to : targets) {
        for (Boolean move : {True, False}) {
            SCOPED_TRACE(to + (move ? " move" : " copy"));
            messages.clear();
            char *files[] = {tree.data()};
            EXPECT_EQ(AppCopyFiles(tvtTop(), to.c_str(), files, 1, move), 0);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("into itself"), std::string::npos) << messages[0];
            EXPECT_NE(messages[0].find("`" + tree + "'"), std::string::npos) << messages[0];
            EXPECT_NE(messages[0].find("`" + to + "'"), std::string::npos) << messages[0];
            EXPECT_FALSE(fs::exists(fs::path(to) / "tree"));
            EXPECT_EQ(fileText(root / "src/tree/sub/b.txt"), "b");
        }
    }
    // Its parent, a sibling named like it, is a plain move.
    fs::create_directories(root / "src/treetop");
    char *files[] = {tree.data()};
    messages.clear();
    EXPECT_EQ(AppCopyFiles(tvtTop(), (root / "src/treetop").c_str(), files, 1, True), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(fileText(root / "src/treetop/tree/sub/b.txt"), "b");
}

// The words the terminal gets are exactly the title, command and argument
// given: quotes, ";" or "$(...)" start nothing.
TEST_F(FileTools, TerminalWordsAreExactlyTheTextsGiven)
{
    terminalOption = "";
    const char *title = "it's \"here\"; $(touch x) `id`";
    const char *argument = "'a b' c;d $(e)";
    std::string line = AppTerminalCommandLine("prog name", title, argument);
    ASSERT_FALSE(line.empty()) << "the runner is not in " << TARVEL_TEST_ROOT;
    char **words = XjtCreateArgList(line.c_str());
    std::vector<std::string> got;
    for (char **w = words; w && *w; w++)
        got.push_back(*w);
    XjtDestroyArgList(words);
    std::vector<std::string> want = {"xterm",     "-title", std::string("Terminal: ") + title,
                                     "-e",        std::string(TARVEL_TEST_ROOT) + "/tarvelloadpgm",
                                     "prog name", argument};
    EXPECT_EQ(got, want);

    // Without the runner nothing starts and the user is told.
    const char *saved = getenv("TARVEL");
    setenv("TARVEL", dir.path.c_str(), 1);
    EXPECT_EQ(AppRunInTerminal(tvtTop(), "true", "t", "", nullptr), 0);
    // Run Process lines in the terminal mode: a program word followed by
    // blanks or a tab only has no argument and reaches the same place.
    for (const char *runLine : {"true ", "true\t", "  true \t ", "true  a "})
        AppRunCommandLine(tvtTop(), runLine, 2);
    setenv("TARVEL", saved, 1);
    ASSERT_EQ(messages.size(), 5u);
    for (const std::string &m : messages)
        EXPECT_EQ(m, "Can't execute script ^b`tarvelloadpgm'^b.");
}

// The terminal mode of Run Process splits off the program word as /bin/sh
// does (asked here for each line), so a quoted path with a blank runs.
TEST_F(FileTools, RunProcessSplitsTheProgramWordAsTheShellDoes)
{
    auto quote = [](const std::string &word) {
        char *q = XjtShellQuote(word.c_str());
        std::string out = q;
        XtFree(q);
        return out;
    };
    const char *lines[] = {
        "'/opt/my tools/prog' -x",  "\"/opt/my tools/prog\" -x y", "/opt/my\\ tools/prog  -x",
        "  prog",                   "pr'o g'\"ram x\" 'a b'",       "'it'\\''s' -x",
        "\"a \\\"q\\\" b\"\t-x", "plain\targ",
    };
    for (const char *line : lines) {
        std::string program, rest;
        AppSplitProgramWord(line, &program, &rest);
        std::string shell = "set -- " + std::string(line) + "; printf %s \"$1\"";
        FILE *pipe = popen(("/bin/sh -c " + quote(shell)).c_str(), "r");
        ASSERT_TRUE(pipe);
        char buffer[256] = "";
        size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
        buffer[n] = 0;
        pclose(pipe);
        EXPECT_EQ(program, buffer) << line;
    }
    std::string program, rest;
    AppSplitProgramWord("'/opt/my tools/prog'  -x 'a b'", &program, &rest);
    EXPECT_EQ(program, "/opt/my tools/prog");
    EXPECT_EQ(rest, "-x 'a b'");

    // In a real xterm: a program under a folder with a blank, as Browse
    // quotes it, gets its argument.
    ASSERT_EQ(system("command -v xterm >/dev/null"), 0) << "xterm is not installed (scripts/packages.txt)";
    terminalOption = "xterm";
    fs::create_directories(root / "my tools");
    std::string prog = (root / "my tools/prog").string(), ran = (root / "ran").string();
    std::ofstream(prog) << "#!/bin/sh\nprintf '%s' \"$1\" > " << quote(ran) << "\n";
    fs::permissions(prog, fs::perms::owner_all);
    Widget shell = XtVaCreatePopupShell("runner", topLevelShellWidgetClass, tvtTop(), nullptr);
    AppRunCommandLine(shell, (quote(prog) + " -x").c_str(), 2);
    for (int ms = 0; ms < 15000 && fileText(root / "ran") != "-x"; ms += 100)
        TvtPump(tvtApp(), 100);
    EXPECT_EQ(fileText(root / "ran"), "-x");
    XtDestroyWidget(shell);
    Display *dpy = XtDisplay(tvtTop());
    for (int ms = 0; ms < 5000 && findWindow(dpy, "Terminal: " + prog) != None; ms += 100)
        TvtPump(tvtApp(), 100);
}

// Run Process gives the program the same words in every mode: a line of
// words each quoted with XjtArgQuote (read alike by the splitter and the
// shell) reaches the program as those words in the log window, in a real
// xterm and without a shell; a line in shell quoting reads the same in the
// terminal as without a shell.
TEST_F(FileTools, RunProcessGivesTheSameWordsInEveryMode)
{
    ASSERT_EQ(system("command -v xterm >/dev/null"), 0) << "xterm is not installed (scripts/packages.txt)";
    terminalOption = "xterm";
    fs::create_directories(root / "my tools");
    std::string prog = (root / "my tools/prog").string();
    // The count of words and the words in brackets, the file renamed into
    // place once whole.
    std::ofstream(prog) << "#!/bin/sh\nout=\"$(dirname \"$0\")/words\"\n"
                           "{ printf '%s:' $#; printf '[%s] ' \"$@\"; } > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    fs::permissions(prog, fs::perms::owner_all);
    auto argQuote = [](const std::string &word) {
        char *q = XjtArgQuote(word.c_str());
        std::string out = q;
        XtFree(q);
        return out;
    };
    const std::vector<std::string> words = {
        "plain", "two  blanks", " lead and trail ", "it's", "say \"hi\"", "a\\b", "end\\",
        "\\'", "$HOME", "$(echo no)", "`echo no`", "-n", "--x=1", "", "a\tb", "*", "; true",
    };
    std::string line = argQuote(prog), want = std::to_string(words.size()) + ":";
    for (const std::string &w : words) {
        line += " " + argQuote(w);
        want += "[" + w + "] ";
    }
    struct Run {
        int mode;
        std::string line, want;
    } runs[] = {
        {1, line, want},
        {2, line, want},
        {3, line, want},
        // Shell quoting read by the splitter: a backslash escapes inside
        // single quotes too, in the terminal as without a shell.
        {2, "'" + prog + "' 'a\\\\b' it\\'s", "2:[a\\b] [it's] "},
        {3, "'" + prog + "' 'a\\\\b' it\\'s", "2:[a\\b] [it's] "},
        // No argument is no word, also in the terminal.
        {2, argQuote(prog), "0:[] "},
        {3, argQuote(prog), "0:[] "},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + ": " + r.line);
        fs::remove(root / "my tools/words");
        Widget shell = XtVaCreatePopupShell("runner", topLevelShellWidgetClass, tvtTop(), nullptr);
        AppRunCommandLine(shell, r.line.c_str(), r.mode);
        for (int ms = 0; ms < 30000 && !fs::exists(root / "my tools/words"); ms += 100)
            TvtPump(tvtApp(), 100);
        EXPECT_EQ(fileText(root / "my tools/words"), r.want);
        XtDestroyWidget(shell);
        TvtPump(tvtApp(), 100);
    }
    EXPECT_TRUE(messages.empty()) << messages[0];
}

// A real xterm runs the program through our runner with the exact words;
// the terminal ends with the widget that started it.
TEST_F(FileTools, ProgramRunsInXtermThroughTheRunner)
{
    ASSERT_EQ(system("command -v xterm >/dev/null"), 0) << "xterm is not installed (scripts/packages.txt)";
    terminalOption = "xterm";
    std::string made = (root / "made by touch").string();
    std::string marker = (root / "not made").string();
    std::string title = "run; touch '" + marker + "'";
    Widget shell = XtVaCreatePopupShell("runner", topLevelShellWidgetClass, tvtTop(), nullptr);
    ASSERT_EQ(AppRunInTerminal(shell, "touch", title.c_str(), XjtShellQuote(made.c_str()), nullptr), 1);
    Display *dpy = XtDisplay(tvtTop());
    Window term = None;
    for (int ms = 0; ms < 15000 && (term == None || !fs::exists(made)); ms += 100) {
        TvtPump(tvtApp(), 100);
        term = findWindow(dpy, "Terminal: " + title);
    }
    ASSERT_NE(term, None) << "no xterm titled \"Terminal: " << title << "\"";
    EXPECT_TRUE(fs::exists(made));
    TvtPump(tvtApp(), 300);
    TvtScreenshot(dpy, term, "filetools_xterm_runner");
    EXPECT_FALSE(fs::exists(marker));
    XtDestroyWidget(shell);
    for (int ms = 0; ms < 5000 && findWindow(dpy, "Terminal: " + title) != None; ms += 100)
        TvtPump(tvtApp(), 100);
    EXPECT_EQ(findWindow(dpy, "Terminal: " + title), None) << "the terminal outlived its widget";
}

// Editing through our editor server: a missing file only after asking, a
// directory refused; its messages "open" (with a line) and "reopen" act on
// what the IDE opened, malformed ones on nothing.
TEST_F(FileTools, EditFilesInTheEditorServer)
{
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    BrevPort = (unsigned short)editor.port;
    Widget top = tvtTop();
    Display *dpy = XtDisplay(top);

    std::string missing = (root / "new.c").string();
    questionAnswer = 0;
    EXPECT_EQ(AppEditFile(top, missing.c_str()), 0);
    EXPECT_EQ(askedCount, 1);
    EXPECT_EQ(lastQuestion, "File ^b`" + missing + "'^b does not exist.\nDo you wish to create it?");
    EXPECT_FALSE(fs::exists(missing));
    questionAnswer = 1;
    int first = AppEditFile(top, missing.c_str());
    EXPECT_GT(first, 0);
    EXPECT_TRUE(fs::exists(missing));
    EXPECT_EQ(AppEditFile(top, dir.path.c_str()), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "You can't edit non regular file");

    // "open" with a line: the file opened, the line current and marked.
    write(root / "lines.txt", "1\n2\n3\n4\n5\n");
    AppEditorCallback(nullptr, EDIT_MESSAGE, first, strdup(("open " + (root / "lines.txt").string() + " 4").c_str()));
    EditorMarks marks;
    for (int ms = 0; ms < 10000 && !(marks = readEditorMarks(dpy, "lines.txt")).found; ms += 100)
        TvtPump(tvtApp(), 100);
    for (int ms = 0; ms < 5000 && marks.line != 4; ms += 100) {
        TvtPump(tvtApp(), 100);
        marks = readEditorMarks(dpy, "lines.txt");
    }
    EXPECT_EQ(marks.line, 4);
    EXPECT_TRUE(marks.bookmarks.count(4));

    // "reopen" gives the owner's write bit to the editor's own file only.
    write(root / "other.c", "x");
    chmod(missing.c_str(), 0444);
    chmod((root / "other.c").c_str(), 0444);
    AppEditorCallback(nullptr, EDIT_MESSAGE, first, strdup("reopen"));
    EXPECT_EQ(fs::status(missing).permissions() & fs::perms::owner_write, fs::perms::owner_write);
    EXPECT_EQ(fs::status(root / "other.c").permissions() & fs::perms::owner_write, fs::perms::none);
    // Malformed messages and unknown editors change nothing.
    for (const char *text : {"reopen", "open ", "opens x", "bogus"})
        AppEditorCallback(nullptr, EDIT_MESSAGE, 99999, strdup(text));
    AppEditorCallback(nullptr, EDIT_MESSAGE, first, strdup("open "));
    EXPECT_EQ(messages.size(), 1u);
    TvtPump(tvtApp(), 200);
}

// The shared selection: names are kept as typed, a file name ending in
// "/" is refused, a directory loses its "/", relative names are taken in
// the desk's directory, and the geometry goes to the ini file when the
// dialog goes.
TEST_F(FileTools, FileSelectionKindsSlashRulesAndGeometry)
{
    write(root / "a.txt", "a");
    write(root / "my file's.txt", "a");
    fs::create_directories(root / "sub");
    // The program's fallback resources place the filter and the selection
    // text.
    XrmDatabase db = XtDatabase(XtDisplay(tvtTop()));
    XrmPutLineResource(&db, "*XmFileSelectionDesk.filterAppearance:\tappearance_under_dir_tree");
    XrmPutLineResource(&db, "*XmFileSelectionDesk.selectionAppearance:\tappearance_under_file_desk");
    struct Row {
        int kind;
        const char *typed;
        int result;
        std::string chosen;
    } rows[] = {
        {APP_SELECT_FILE, "sub/", 0, ""},
        {APP_SELECT_FILE, "a.txt", 1, dir.path + "/a.txt"},
        {APP_SELECT_FILE, " my file's.txt ", 1, dir.path + "/my file's.txt"}, // kept as typed
        {APP_SELECT_PROGRAM, "/bin/true", 1, "/bin/true"},
        {APP_SELECT_DIRECTORY, "sub/", 1, dir.path + "/sub"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.typed);
        char directory[APP_PATH_BUFFER], pattern[APP_PATH_BUFFER] = "", result[APP_PATH_BUFFER] = "";
        snprintf(directory, sizeof directory, "%s", dir.path.c_str());
        static const char *typed;
        typed = r.typed;
        XtAppAddTimeOut(tvtApp(), 400, [](XtPointer, XtIntervalId *) {
            Widget desk = AppFileSelectionDesk();
            Widget text = XtNameToWidget(desk, "*fsdSelectionText"), ok = XtNameToWidget(desk, "*OK");
            ASSERT_TRUE(text && ok);
            XmTextSetString(text, (char *)typed);
            // Its Help shows the page on choosing a file.
            char *file = nullptr, *page = nullptr, *anchor = nullptr;
            XjtGetHelpData(desk, &file, &page, &anchor);
            EXPECT_STREQ(page, "FileSelection");
            TvtScreenshot(XtDisplay(desk), XtWindow(XtParent(desk)), "filetools_selection");
            XtCallCallbacks(ok, XmNactivateCallback, nullptr);
        }, nullptr);
        EXPECT_EQ(AppFileSelection(tvtTop(), "Edit a File", r.kind, nullptr, directory, pattern, result), r.result);
        EXPECT_EQ(std::string(result), r.chosen);
        EXPECT_EQ(fs::path(directory) / "", fs::path(dir.path) / "") << "the desk's directory back in the buffer";
    }
    Widget desk = AppFileSelectionDesk();
    ASSERT_NE(desk, nullptr);
    // The user sorted the detailed list by size, largest first.
    XtVaSetValues(desk, XmNsortColumn, 4, XmNsortDirection, XmSORT_DISCENDING, nullptr);
    XtDestroyWidget(XtParent(desk));
    TvtPump(tvtApp(), 100);
    EXPECT_EQ(AppFileSelectionDesk(), nullptr);
    std::string ini = fileText(appIniPath);
    for (const char *key : {"[File Selection Geometry]", "width = ", "height = ", "representation = 3",
                            "full info layout = Name:0,", "full info sorting = 4,v"})
        EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;

    // The next desk sorts as the last one did.
    char directory[APP_PATH_BUFFER], pattern[APP_PATH_BUFFER] = "", result[APP_PATH_BUFFER] = "";
    snprintf(directory, sizeof directory, "%s", dir.path.c_str());
    XtAppAddTimeOut(tvtApp(), 400, [](XtPointer, XtIntervalId *) {
        Widget desk = AppFileSelectionDesk();
        int column = 0;
        unsigned char direction = 0;
        XtVaGetValues(desk, XmNsortColumn, &column, XmNsortDirection, &direction, nullptr);
        EXPECT_EQ(column, 4);
        EXPECT_EQ(direction, XmSORT_DISCENDING);
        XtCallCallbacks(XtNameToWidget(desk, "*Cancel"), XmNactivateCallback, nullptr);
    }, nullptr);
    EXPECT_EQ(AppFileSelection(tvtTop(), "Edit a File", APP_SELECT_FILE, nullptr, directory, pattern, result), 0);
    XtDestroyWidget(XtParent(AppFileSelectionDesk()));
    TvtPump(tvtApp(), 100);
}

// A desk whose directory tree has no width yet keeps the tree width stored
// last, and still stores its listing's layout and sort.
TEST_F(FileTools, GeometryOfADeskWithoutTreeWidthKeepsItsLayout)
{
    const char *keys[] = {"dir tree width"}, *values[] = {"123"};
    ASSERT_TRUE(XjtWriteIni(appIniPath.c_str(), "File Selection Geometry", keys, values, 1));
    Widget desk = XmCreateFileSelectionDeskDialog(tvtTop(), (char *)"fresh", nullptr, 0);
    Widget tree = nullptr;
    XtVaGetValues(desk, XmNdirectoryTree, &tree, nullptr);
    ASSERT_NE(tree, nullptr);
    Dimension width = 1;
    XtVaGetValues(XtParent(tree), XmNwidth, &width, nullptr);
    ASSERT_EQ(width, 0) << "the unshown desk's tree pane has a width already";
    XtVaSetValues(desk, XmNfullInfoLayoutString, "Name:0,%50", nullptr);
    AppStoreFileSelectionGeometry(desk);
    std::string ini = fileText(appIniPath);
    for (const char *key : {"dir tree width = 123", "full info layout = Name:0,%50", "full info sorting = 1,^"})
        EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
    XtDestroyWidget(XtParent(desk));
}

} // namespace
