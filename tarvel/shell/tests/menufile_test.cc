// The menu file: what the build-time writer makes reads back whole, and a
// file that is not what its header says is refused with status 255 and
// never read past its end.
#include <gtest/gtest.h>

#include "menufile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The counts have to agree: itemsPerMenu {2, 1} adds up to 3, so each item list holds 3 entries,
// and the two menu lists hold 2. Tests that need another file change a copy of this one.
MenuFile sample()
{
    MenuFile m;
    m.status = "Ready";
    m.hasTitle = true;
    m.title = "Projects";
    m.startup = "esleep 1";
    m.menuLabels = {"&File", "&Help"};
    m.menuHelps = {"File|File", "Help|Help"};
    m.itemsPerMenu = {2, 1};
    m.itemLabels = {"&Quit", "*Flag", "&About"};
    m.itemHelps = {"q|q", "f|f", "a|a"};
    m.itemAccels = {"Ctrl-Q", "none", "none"};
    m.itemActions = {"xtarvel_quit", "xfeatures", "xabout_tarvel"};
    m.itemKinds = {1, 3, 1};
    return m;
}

// The size is the position the writer leaves the file at, so ftell has to come before the rewind.
std::string bytesOf(const MenuFile &m)
{
    FILE *f = tmpfile();
    EXPECT_TRUE(AppWriteMenuFile(f, m));
    std::string s((size_t)ftell(f), '\0');
    rewind(f);
    EXPECT_EQ(fread(s.data(), 1, s.size(), f), s.size());
    fclose(f);
    return s;
}

// Parses bytes; the status, with the message in *message.
int parse(const std::string &bytes, MenuFile *m, std::string *message)
{
    FILE *f = tmpfile(), *err = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    // The position of err after the call is the length of the message. With no message it is 0,
    // the fread of 0 bytes matches, and *message stays empty.
    int status = AppReadMenuFile(f, "tarvel", "/x/tarvel.mnu", m, err);
    message->assign((size_t)ftell(err), '\0');
    rewind(err);
    if (fread(message->data(), 1, message->size(), err) != message->size())
        message->clear();
    fclose(f);
    fclose(err);
    return status;
}

void setLe32(std::string &s, size_t at, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 0x7fffffff goes in as ff ff ff 7f.
    for (int i = 0; i < 4; i++)
        s[at + (size_t)i] = (char)(v >> (8 * i));
}

TEST(MenuFile, WrittenFileReadsBackWhole)
{
    MenuFile m;
    std::string message;
    // Fatal on failure, because the checks below index lists that a refused file may leave empty.
    ASSERT_EQ(parse(bytesOf(sample()), &m, &message), 0) << message;
    EXPECT_EQ(m.status, "Ready");
    EXPECT_TRUE(m.hasTitle);
    EXPECT_EQ(m.title, "Projects");
    EXPECT_EQ(m.startup, "esleep 1");
    EXPECT_EQ(m.itemsPerMenu, (std::vector<int>{2, 1}));
    EXPECT_EQ(m.itemActions[2], "xabout_tarvel");
    EXPECT_EQ(m.itemKinds[1], 3);

    // The title text stays "Projects" and only the flag changes. m still has hasTitle true from
    // the first parse, so the reader has to set it to false.
    MenuFile untitled = sample();
    untitled.hasTitle = false;
    ASSERT_EQ(parse(bytesOf(untitled), &m, &message), 0);
    EXPECT_FALSE(m.hasTitle);
}

TEST(MenuFile, InconsistentFilesAreWrongAndExit255)
{
    const std::string good = bytesOf(sample());
    // Each row spoils one thing in a good file. The first row compares the whole message, with the
    // program name and path that parse() passes; the others look only for the common part.
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"bad magic", "MNX:" + good.substr(4), "tarvel: Wrong resource file /x/tarvel.mnu.\n"},
        {"short header", good.substr(0, 100), "Wrong resource file"},
        {"cut body", good.substr(0, good.size() - 3), "Wrong resource file"},
        {"block longer than the file", [&] { std::string s = good; setLe32(s, MNU_ITEM_ACTIONS + 4, 0x7fffffff); return s; }(),
         "Wrong resource file"},
        {"more items than strings", [] { MenuFile m = sample(); m.itemsPerMenu = {2, 5}; return bytesOf(m); }(),
         "Wrong resource file"},
    };
    for (auto &c : cases) {
        MenuFile m;
        std::string message;
        EXPECT_EQ(parse(c.bytes, &m, &message), 255) << c.what;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
}

TEST(MenuFile, DefaultActionRunsCommandsAndQuitsInOrder)
{
    // Static, since lambdas that become plain function pointers cannot capture locals.
    static std::string ran;
    static int quits;
    appMenuRunCommand = [](Widget, const char *command) { ran = command; };
    appMenuQuit = [] { quits++; };
    EXPECT_EQ(AppMenuDefaultAction(nullptr, 'e', "make all"), 0); // 'e' & 7 == 5
    EXPECT_EQ(ran, "make all");
    EXPECT_EQ(AppMenuDefaultAction(nullptr, 'b', ""), 1);         // 2: quit
    EXPECT_EQ(AppMenuDefaultAction(nullptr, 'c', ""), 2);         // 3: quit
    EXPECT_EQ(quits, 2);
    // 'x' is 0x78, whose low three bits are 0, so neither hook is due.
    EXPECT_EQ(AppMenuDefaultAction(nullptr, 'x', ""), -1);        // nothing
    // The hooks are globals and would otherwise stay set after this test.
    appMenuRunCommand = nullptr;
    appMenuQuit = nullptr;
}

} // namespace
