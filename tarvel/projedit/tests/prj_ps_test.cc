// The process status window: the parser over captured and real `ps axuw`
// output, and the window on the test display listing, sorting and
// signalling a process the test started, its settings kept in the ini file.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/Xm.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "base/ini.h"
#include "itemviews/PrjTree.h"
#include "prjps.h"
#include "widgets/ComboBox.h"
#include "xtest_support.h"

namespace {

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

std::vector<std::string> cells(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t bar = text.find('|', at);
        out.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            return out;
        at = bar + 1;
    }
}

// Output of ps in the forms that trouble a reader: the command's own line,
// a date with two blanks, an empty WCHAN, a state letter with a separate
// flag, blanks and a bar inside the command.
TEST(ProcessStatusParser, ColumnsStayInPlace)
{
    const std::string out =
        "USER       PID %CPU %MEM    VSZ   RSS TTY      STAT START   TIME COMMAND\n"
        "root         1  0.0  0.1 168000 11000 ?        Ss   Dec  4   0:09 /sbin/init splash\n"
        "me        4711 12.5  1.0  10000  2000 pts/1    S<s  01:27   0:00 sh -c a  |  b\n"
        "me        4712  0.0  0.0   5000  1000 pts/1    R+   01:28   0:00 ps axuw\n"
        "\n";
    PrjPsTable t;
    std::string why;
    ASSERT_TRUE(PrjPsParse(lines(out), "ps axuw", t, &why)) << why;
    ASSERT_EQ(t.columns, 11);
    ASSERT_EQ(t.rows.size(), 3u); // header, init, sh: ps's own line skipped
    EXPECT_EQ(t.rows[0].text, "User|Pid|%Cpu|%Mem|Vsz|Rss|Tty|Stat|Start|Time|Command");
    EXPECT_EQ(cells(t.rows[1].text),
              (std::vector<std::string>{"root", "1", "0.0", "0.1", "168000", "11000", "?", "Ss", "Dec  4", "0:09",
                                        "/sbin/init splash"}));
    EXPECT_EQ(t.rows[2].pid, 4711);
    EXPECT_FLOAT_EQ(t.rows[2].values[2], 12.5f);
    EXPECT_EQ(t.rows[2].values[0], PRJ_PS_NO_NUMBER); // user is no number
    EXPECT_EQ(cells(t.rows[2].text)[7], "S<s");
    EXPECT_EQ(cells(t.rows[2].text)[10], "sh -c a  !  b");

    const std::string wchan = "F S   UID   PID  PPID WCHAN    STAT CMD\n"
                              "0 S  1000   300     1          S s  sleep 100\n"
                              "0 S  1000   301     1 do_wait  S    bash\n";
    ASSERT_TRUE(PrjPsParse(lines(wchan), nullptr, t, &why)) << why;
    EXPECT_EQ(cells(t.rows[1].text), (std::vector<std::string>{"0", "S", "1000", "300", "1", " ", "S s", "sleep 100"}));
    EXPECT_EQ(cells(t.rows[2].text), (std::vector<std::string>{"0", "S", "1000", "301", "1", "do_wait", "S", "bash"}));

    EXPECT_FALSE(PrjPsParse(lines("USER COMMAND\nme sleep\n"), nullptr, t, &why));
    EXPECT_NE(why.find("PID column not found!"), std::string::npos);
}

// Real ps: a process the test starts is listed with its whole command.
TEST(ProcessStatusParser, RealPsListsAProcessOfTheTest)
{
    pid_t child = fork();
    if (child == 0) {
        execlp("sleep", "sleep", "4242.5", static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(100 * 1000);
    std::string command = "ps axuw";
    PrjPsTable t;
    ASSERT_TRUE(PrjPsRun((tvtApp(), xjtTopLevel), command, t));
    bool found = false;
    for (const PrjPsRow &row : t.rows)
        if (row.pid == child) {
            found = true;
            std::vector<std::string> c = cells(row.text);
            ASSERT_EQ(c.size(), 11u) << row.text;
            EXPECT_EQ(c[10], "sleep 4242.5");
        }
    EXPECT_TRUE(found);
    for (const PrjPsRow &row : t.rows)
        EXPECT_EQ(row.text.find("COLUMNS=2048"), std::string::npos) << row.text;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The widget NAME below W, its dialogs included.
Widget findBelow(Widget w, const char *name)
{
    if (!strcmp(XtName(w), name))
        return w;
    for (Cardinal i = 0; i < w->core.num_popups; ++i)
        if (Widget found = findBelow(w->core.popup_list[i], name))
            return found;
    if (XtIsComposite(w)) {
        WidgetList kids = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, NULL);
        for (Cardinal i = 0; i < n; ++i)
            if (Widget found = findBelow(kids[i], name))
                return found;
    }
    return nullptr;
}

Widget findWidget(const char *name) { return findBelow((tvtApp(), xjtTopLevel), name); }

t_node *rowOf(Widget table, pid_t pid)
{
    for (t_node *n = XmPrjTreeGetFirstNode(table); n; n = XmPrjTreeGetNextNode(table, n)) {
        const char *label = XmPrjTreeGetColumnLabel(table, n, 2);
        if (label && atoi(label) == pid)
            return n;
    }
    return nullptr;
}

// The window lists a sleep the test starts, sorts the CPU column by value,
// sends the chosen signal to it, and keeps its settings.
TEST(ProcessStatusWindow, ListsSortsSignalsAndKeepsSettings)
{
    char t[] = "/tmp/prjpsXXXXXX";
    std::string dir = mkdtemp(t);
    prjPsIniPath = dir + "/tarvel.ini";
    std::ofstream(prjPsIniPath) << "[Process Status Geometry]\nsorting = 3,^\ndelay = 300\nsignal = 2\n";
    pid_t child = fork();
    if (child == 0) {
        execlp("sleep", "sleep", "4243", static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(100 * 1000);
    PrjProcessStatusWindow((tvtApp(), xjtTopLevel));
    TvtPump(tvtApp(), 400);
    Widget table = findWidget("processList");
    ASSERT_TRUE(table);
    int direction = 0;
    EXPECT_EQ(XmPrjTreeGetSortColumn(table, &direction), 3);
    EXPECT_EQ(direction, 1);
    // By %CPU, largest first, by value ("10.0" before "9.0").
    float last = 1e30f;
    for (t_node *n = XmPrjTreeGetFirstNode(table); n; n = XmPrjTreeGetNextNode(table, n)) {
        float v = strtof(XmPrjTreeGetColumnLabel(table, n, 3), nullptr);
        EXPECT_LE(v, last);
        last = v;
    }
    t_node *row = rowOf(table, child);
    ASSERT_TRUE(row);
    TvtScreenshot(XtDisplay(table), XtWindow(XtParent(findWidget("frame"))), "process_status");

    // Terminated (15) from the signal box, sent to the selected sleep.
    XmPrjTreeSetNode(table, row);
    Widget box = findWidget("cb");
    ASSERT_TRUE(box);
    Widget list = XjtComboBoxGetList(box);
    int count = 0;
    XtVaGetValues(list, XmNitemCount, &count, NULL);
    int position = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNitems, &items, NULL);
    for (int i = 0; i < count && !position; ++i) {
        char *text = nullptr;
        if (XmStringGetLtoR(items[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && strstr(text, "(15)"))
            position = i + 1;
        XtFree(text);
    }
    ASSERT_GT(position, 0);
    XjtComboBoxSelectPos(box, position, False);
    XtCallCallbacks(findWidget("sendSignal"), XmNactivateCallback, nullptr);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The ended process leaves the table at a refresh.
    TvtPumpUntil(tvtApp(), 3000, [](void *p) { return rowOf(findWidget("processList"), *(pid_t *)p) == nullptr; },
                 &child);
    EXPECT_FALSE(rowOf(table, child));

    // Closing hides the window; destroying it writes the settings.
    Widget shell = XtParent(XtParent(XtParent(table)));
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    XtDestroyWidget(shell);
    TvtPump(tvtApp(), 100);
    char **keys = nullptr, **values = nullptr;
    int n = 0;
    ASSERT_TRUE(XjtReadIni(prjPsIniPath.c_str(), "Process Status Geometry", &keys, &values, &n));
    std::map<std::string, std::string> kept;
    for (int i = 0; i < n; ++i) {
        kept[keys[i]] = values[i] ? values[i] : "";
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
    EXPECT_EQ(kept["command"], "ps axuw");
    EXPECT_EQ(kept["sorting"], "3,^");
    EXPECT_EQ(kept["delay"], "300");
    EXPECT_EQ(kept["signal"], std::to_string(position));
    EXPECT_FALSE(kept["layout"].empty());
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
