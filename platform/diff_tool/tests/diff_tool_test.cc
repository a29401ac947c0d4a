// The difference and merge program as the IDE starts it: a real process on
// the test display, driven with keys, its answers read from its output and
// its files from disk.
#include "helper_proc.h"
#include "tarvel_program.h"
#include "xtest_support.h"

#include <gtest/gtest.h>

#include "diff_tool_clicks.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tvprog::findWindow;

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

class DiffTool : public ::testing::Test {
protected:
    Display *dpy = nullptr;
    std::string dir;
    TvtHelper tool;
    int out[2] = {-1, -1};

    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_TRUE(dpy) << "no display";
        char t[] = "/tmp/difftoolXXXXXX";
        dir = mkdtemp(t);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    }
    void TearDown() override
    {
        TvtStopHelper(tool);
        unsetenv("_XJT_PARENT_WINDOW");
        close(out[0]);
        if (out[1] >= 0)
            close(out[1]);
        fs::remove_all(dir);
        XCloseDisplay(dpy);
    }
    // Starts the tool with ARGS and waits for its window named TITLE.
    Window start(const std::vector<std::string> &args, const std::string &title)
    {
        std::vector<std::string> argv{std::string(TARVEL_TEST_ROOT) + "/tarvel_diff"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_TRUE(TvtStartHelper(tool, argv, out[1]));
        close(out[1]);
        out[1] = -1;
        Window w = findWindow(dpy, title, 20000);
        EXPECT_NE(w, None) << "no window \"" << title << "\": " << TvtHelperGone(tool);
        if (w) {
            XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
            XSync(dpy, False);
            usleep(200 * 1000);
        }
        return w;
    }
    // What the tool wrote on its output within MS milliseconds.
    std::string output(int ms)
    {
        std::string text;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
            if (text.find('\n') != std::string::npos)
                break;
        }
        return text;
    }
    // Waits up to 5 s for the tool to end; its status, or -1.
    int waitEnd()
    {
        for (int i = 0; i < 100; ++i) {
            if (!TvtHelperGone(tool).empty())
                return WIFEXITED(tool.status) ? WEXITSTATUS(tool.status) : -1;
            usleep(50 * 1000);
        }
        return -1;
    }
};

// A merge as the project window starts one: names with a blank, a quote and
// a semicolon arrive whole, the window is transient for the parent window,
// the user takes the right side of one conflict and both sides of the
// other, saves, and the tool answers "merged" with the merged file written.
TEST_F(DiffTool, MergeTakesTheChosenSidesAndAnswersMerged)
{
    std::string left = dir + "/it's a;b.c[1.7]", right = dir + "/it's a;b.c[right]",
                merged = dir + "/it's a;b.c";
    writeFile(left, "int main()\n{\n    return 1;\n}\n/* mine */\n");
    writeFile(right, "int main()\n{\n    return 2;\n}\n/* theirs */\n");
    writeFile(merged, "conflicts\n");
    Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
    setenv("_XJT_PARENT_WINDOW", std::to_string(parent).c_str(), 1);
    Window w = start({"-merge", merged, "-l", left, "-l_label", "it's a;b.c[1.7]", "-r", right, "-r_label",
                      "it's a;b.c[right]", "-module", "C"},
                     "Merge: " + merged);
    ASSERT_NE(w, None);
    Window transientFor = None;
    ASSERT_TRUE(XGetTransientForHint(dpy, w, &transientFor));
    EXPECT_EQ(transientFor, parent);
    TvtScreenshot(dpy, w, "diff_tool_merge_before");
    TvtKey(dpy, "r", "Control_L"); // first conflict: theirs; the second comes up
    usleep(200 * 1000);
    TvtKey(dpy, "b", "Control_L"); // second: both
    usleep(200 * 1000);
    TvtScreenshot(dpy, w, "diff_tool_merge_decided");
    TvtKey(dpy, "s", "Control_L");
    EXPECT_EQ(output(5000), "merged\n");
    EXPECT_EQ(readAll(merged), "int main()\n{\n    return 2;\n}\n/* mine */\n/* theirs */\n");
    TvtCloseWindow(dpy, w);
    EXPECT_EQ(waitEnd(), 0) << TvtHelperGone(tool);
    EXPECT_TRUE(fs::exists(left) && fs::exists(right)); // no -delete
}

// A merge driven only with the mouse, through the row of buttons under the
// texts (Previous, Next, Take Left, Take Right, Take Both, Save): Save does
// nothing while a difference is not decided; each take goes to the
// current difference, Next and Previous move it, and each Save answers
// "merged" with the text chosen so far.
TEST_F(DiffTool, MergeDrivenByClicksOnTheButtonRow)
{
    std::string left = dir + "/mine", right = dir + "/theirs", merged = dir + "/merged";
    writeFile(left, "int main()\n{\n    return 1;\n}\n/* mine */\n");
    writeFile(right, "int main()\n{\n    return 2;\n}\n/* theirs */\n");
    writeFile(merged, "conflicts\n");
    Window w = start({"-merge", merged, "-l", left, "-r", right}, "Merge: " + merged);
    ASSERT_NE(w, None);
    using namespace difftool;
    auto click = [&](MergeButton button) {
        clickButton(dpy, w, button);
        usleep(200 * 1000);
    };
    TvtScreenshot(dpy, w, "diff_tool_buttons");
    click(SAVE);
    EXPECT_EQ(output(300), "") << "saved with differences not decided";
    EXPECT_EQ(readAll(merged), "conflicts\n");
    click(NEXT);
    click(TAKE_LEFT);  // the second: mine; the first comes up
    click(TAKE_RIGHT); // the first: theirs
    click(SAVE);
    EXPECT_EQ(output(5000), "merged\n");
    EXPECT_EQ(readAll(merged), "int main()\n{\n    return 2;\n}\n/* mine */\n");
    click(NEXT);
    click(TAKE_BOTH);
    click(PREVIOUS);
    click(TAKE_LEFT);
    click(SAVE);
    EXPECT_EQ(output(5000), "merged\n");
    EXPECT_EQ(readAll(merged), "int main()\n{\n    return 1;\n}\n/* mine */\n/* theirs */\n");
    TvtScreenshot(dpy, w, "diff_tool_buttons_saved");
    TvtCloseWindow(dpy, w);
    EXPECT_EQ(waitEnd(), 0) << TvtHelperGone(tool);
}

// The Version Tool's comparison: empty words, -delete and an empty module;
// nothing is merged, and the two retrieved revisions are removed at the end.
TEST_F(DiffTool, ComparisonWithDeleteRemovesTheGivenFilesAtTheEnd)
{
    std::string left = dir + "/a b.c 1.1", right = dir + "/a b.c 1.2";
    writeFile(left, "one\ntwo\n");
    writeFile(right, "one\n2\n");
    Window w = start({"-delete", "", "", "-l", left, "-l_label", "a b.c 1.1", "-r", right, "-r_label",
                      "a b.c 1.2", "-module", ""},
                     "Diff: a b.c 1.1 <> a b.c 1.2");
    ASSERT_NE(w, None);
    TvtKey(dpy, "s", "Control_L"); // nothing to save in a comparison
    EXPECT_EQ(output(500), "");
    TvtScreenshot(dpy, w, "diff_tool_compare");
    TvtCloseWindow(dpy, w);
    EXPECT_EQ(waitEnd(), 0) << TvtHelperGone(tool);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(right));
}

// A name's bytes that are no character show in the title as \xHH, as
// the IDE shows them, rather than being dropped.
TEST_F(DiffTool, TitleShowsBadBytesOfNamesEscaped)
{
    std::string left = dir + "/l.c", right = dir + "/r.c";
    writeFile(left, "one\n");
    writeFile(right, "two\n");
    Window w = start({"-l", left, "-l_label", "bad\xFF\xFEname.c", "-r", right, "-r_label", "r.c"},
                     "Diff: bad\\xFF\\xFEname.c <> r.c");
    ASSERT_NE(w, None);
    TvtCloseWindow(dpy, w);
    EXPECT_EQ(waitEnd(), 0) << TvtHelperGone(tool);
}

// The plain form with "-" for a missing side shows; File > Open Left
// fills the side from the file selection dialog; a file that cannot be
// read ends the tool with a message naming it.
TEST_F(DiffTool, MissingSideShowsOpensAFileAndUnreadableFileIsReported)
{
    std::string right = dir + "/new.c", left = dir + "/old.c";
    writeFile(right, "x\n");
    writeFile(left, "y\n");
    Window w = start({"-", right, "-module", "C"}, "Diff: (none) <> " + right);
    ASSERT_NE(w, None);
    TvtKey(dpy, "o", "Control_L");
    Window open = findWindow(dpy, "Open Left", 5000);
    ASSERT_NE(open, None) << TvtHelperGone(tool);
    XSetInputFocus(dpy, open, RevertToParent, CurrentTime);
    XSync(dpy, False);
    usleep(200 * 1000);
    ASSERT_EQ(std::system(("xdotool type --delay 5 '" + left + "'").c_str()), 0);
    TvtScreenshot(dpy, open, "diff_tool_open_dialog");
    TvtKey(dpy, "Return");
    EXPECT_NE(findWindow(dpy, "Diff: " + left + " <> " + right, 5000), None) << TvtHelperGone(tool);
    TvtScreenshot(dpy, w, "diff_tool_opened_left");
    TvtStopHelper(tool);
    TvtHelper bad;
    ASSERT_TRUE(TvtStartHelper(bad, {std::string(TARVEL_TEST_ROOT) + "/tarvel_diff", dir + "/gone", right}));
    for (int i = 0; i < 100 && TvtHelperGone(bad).empty(); ++i)
        usleep(50 * 1000);
    std::string why = TvtHelperGone(bad);
    EXPECT_NE(why.find("exited with status 2"), std::string::npos) << why;
    EXPECT_NE(why.find("can't read " + dir + "/gone"), std::string::npos) << why;
}

// A file its text window cannot hold (in a UTF-8 locale past 2^29
// characters, in the C locale past 2^31 bytes: sparse files here), and a
// pair too large for the memory (the user's own limit), are refused
// before anything is read: the message, naming the size and the limit,
// goes to the error output and to a window whose OK ends the tool. A pair
// whose bytes fit but whose many short lines do not (the user's own limit)
// is refused while it is read, in the tool's window.
TEST_F(DiffTool, FilesTooLargeToShowOrCompareAreRefusedWithTheSizes)
{
    struct Case {
        const char *locale;
        long long size;
        const char *memoryLimit;
        std::string said;
    } cases[] = {
        {"C.UTF-8", 540ll << 20, nullptr, " (540.0 MB) is more than a text window can hold (511.0 MB)."},
        {"C", 2150ll << 20, nullptr, " (2.1 GB) is more than a text window can hold (2.0 GB)."},
        {"C", 256ll << 20, "16M", " (256.0 MB) and "},
    };
    std::string huge = dir + "/huge", small = dir + "/small";
    writeFile(small, std::string(91, 'x') + "\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.size));
        int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        close(fd);
        setenv("LC_ALL", c.locale, 1);
        if (c.memoryLimit)
            setenv("TARVEL_DIFF_MEMORY_LIMIT", c.memoryLimit, 1);
        out[1] = out[1] < 0 ? dup(out[0]) : out[1]; // start() closes it
        Window w = start({huge, small}, "Diff: " + huge + " <> " + small);
        unsetenv("LC_ALL");
        unsetenv("TARVEL_DIFF_MEMORY_LIMIT");
        ASSERT_NE(w, None);
        std::string said = TvtHelperErrors(tool);
        if (c.memoryLimit)
            EXPECT_NE(said.find("The files are too large to compare:\n" + huge + c.said + small +
                                " (92 bytes)\nneed about "),
                      std::string::npos)
                << said;
        else
            EXPECT_NE(said.find("The file is too large to show:\n" + huge + c.said), std::string::npos) << said;
        TvtScreenshot(dpy, w, c.memoryLimit ? "diff_tool_refused" : "diff_tool_refused_text");
        TvtKey(dpy, "Return");
        EXPECT_EQ(waitEnd(), 2) << TvtHelperGone(tool);
        TvtStopHelper(tool);
    }

    std::string lines(1 << 20, '\n');
    writeFile(dir + "/a", lines);
    writeFile(dir + "/b", lines + "x\n");
    setenv("TARVEL_DIFF_MEMORY_LIMIT", "16M", 1);
    out[1] = dup(out[0]); // start() closes it
    Window w = start({dir + "/a", dir + "/b"}, "Diff: " + dir + "/a <> " + dir + "/b");
    unsetenv("TARVEL_DIFF_MEMORY_LIMIT");
    ASSERT_NE(w, None);
    Window box = findWindow(dpy, "error_popup", 20000);
    EXPECT_NE(box, None) << TvtHelperGone(tool);
    TvtScreenshot(dpy, w, "diff_tool_refused_lines");
    EXPECT_TRUE(TvtHelperGone(tool).empty()) << "the window stays for other files";
}

// Stop ends the diff child and the comparison, and the window stays: a
// merge stopped before it was compared saves nothing, and closes.
TEST_F(DiffTool, StopEndsTheDiffChildAndLeavesTheWindow)
{
    std::string bin = dir + "/bin", pidFile = dir + "/diff.pid";
    fs::create_directories(bin);
    writeFile(bin + "/diff", "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 300\n");
    fs::permissions(bin + "/diff", fs::perms::owner_all);
    std::string path = getenv("PATH");
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    std::string left = dir + "/mine", right = dir + "/theirs", merged = dir + "/merged";
    writeFile(left, "a\n");
    writeFile(right, "b\n");
    writeFile(merged, "conflicts\n");
    Window w = start({"-merge", merged, "-l", left, "-r", right}, "Merge: " + merged);
    setenv("PATH", path.c_str(), 1);
    ASSERT_NE(w, None);
    pid_t child = 0;
    for (int i = 0; i < 400 && !child; ++i) {
        std::ifstream(pidFile) >> child;
        usleep(50 * 1000);
    }
    ASSERT_GT(child, 0) << "diff never started";
    ASSERT_EQ(kill(child, 0), 0);
    TvtScreenshot(dpy, w, "diff_tool_comparing");
    TvtKey(dpy, "Escape");
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {
        gone = kill(child, 0) < 0;
        usleep(50 * 1000);
    }
    EXPECT_TRUE(gone) << "diff still runs after Stop";
    TvtScreenshot(dpy, w, "diff_tool_stopped");
    TvtKey(dpy, "s", "Control_L");
    EXPECT_EQ(output(500), "") << "saved a merge never compared";
    EXPECT_EQ(readAll(merged), "conflicts\n");
    TvtKey(dpy, "q", "Control_L");
    EXPECT_EQ(waitEnd(), 0) << TvtHelperGone(tool);
}

} // namespace
