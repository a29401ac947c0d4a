// The process status window: the output of a process status command
// ("ps axuw") in a sortable table that refreshes itself, and a signal sent
// to the selected process.
#include "prjps.h"

#include "base/ini.h"
#include "itemviews/PrjTree.h"
#include "toolkit/desk.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/Frame.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Runs a process status command through a pipe, splits its output into rows and columns, and keeps
// a sortable table of the result up to date. The variable ps holds the state that the timer, the
// buttons and the sort procedure share, so there is one window at a time. Opening it reads the
// settings, runs and parses the command, and only then builds the widgets. After that a timer
// repeats the run and refresh merges the new rows into the table by process id. Closing only hides
// the window; destroying its work area saves the settings.
std::string prjPsIniPath;

namespace {

const char kSection[] = "Process Status Geometry";
// "COLUMNS=2048 %s 2>/dev/null" must fit in this many characters.
const size_t kCommandLineLimit = 4095;
// Lower case, because PrjPsParse lowers the heading line before it looks a name up here.
const char *const kNumericNames[] = {"pid",  "uid",  "ppid", "%cpu", "%mem", "rss",    "size",   "sz",
                                     "vsz",  "flags", "pri", "ni",   "trs",  "drs",    "shrd",   "dt",
                                     "majflt", "minflt", "lib", "swap", "nr",  "tmout", "alarm"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Not one of the separators of isSeparator, so a joined date passes through the split whole;
// shown() turns the byte back into a blank.
const char kDateJoin = '\xa0'; // keeps "Dec  4" one token while splitting

// One process shown: its row and its table item.
struct Shown {
    PrjPsRow row;
    // Belongs to the tree and is removed with XmPrjTreeDeleteItem. The item in turn holds this
    // Shown as its client data.
    t_node *item = nullptr;
    // Used within one refresh: cleared for the known processes, set when the new output lists one;
    // what is still false afterwards has ended.
    bool seen = false;
};

// Outlives the window, so command, interval and sort order carry over to a window made later. Code
// that runs from a timer must check table and desk before it uses them, since saveSettings sets
// both to null.
struct PsWindow {
    std::string command = "ps axuw";
    // In milliseconds, while intervalSeconds below holds whole seconds for the edit field. Zero,
    // which the settings file can give, counts as 1000 in startTimer.
    unsigned long interval = 1000;
    XtIntervalId timer = 0;
    // Columns count from 1 here, as in the tree's calls, while PrjPsRow::values counts from 0. A
    // direction of 1 reverses the order.
    int sortColumn = 1, sortDirection = 0;
    int width = 500, height = 200, signalPosition = 1;
    std::string layout;
    // refresh compares its column count with that of each new run, and leaves the table alone when
    // they differ.
    PrjPsTable header; // the columns of the current table
    std::map<int, std::unique_ptr<Shown>> shown;
    XjtDesk *desk = nullptr;
    Widget frame = nullptr, table = nullptr, signals = nullptr;
    XjtDeskItem *intervalField = nullptr;
    // Entry i belongs to position i + 1 of the signal combo box; makeWindow fills both in the same
    // order.
    std::vector<int> signalNumbers;
    int intervalSeconds = 1;
} ps;

// Makes each run of blanks and tabs one blank and drops those at both ends: "  ps \t axuw "
// becomes "ps axuw". Blanks inside quotes are squeezed as well.
std::string squeezed(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else
            out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Fills up to the next multiple of eight: after 3 characters a tab adds 5 blanks, after 8 it adds
// 8. The columns then line up as on a terminal, which the test for an empty WCHAN column counts
// on.
std::string expandTabs(const std::string &line)
{
    std::string out;
    for (char c : line) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    }
    return out;
}

// Strips blanks only, so tabs and a line end have to be dealt with before.
std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool numericName(const std::string &name)
{
    for (const char *n : kNumericNames)
        if (name == n)
            return true;
    return false;
}

// The whole token must be a number: "0.5" gives 0.5, while "12K" and an empty token give
// PRJ_PS_NO_NUMBER, which makes compareRows fall back to text.
float numberOf(const std::string &token)
{
    char *end = nullptr;
    float v = strtof(token.c_str(), &end);
    return end != token.c_str() && *end == '\0' ? v : PRJ_PS_NO_NUMBER;
}

// A date of a month name, blanks and a day stays one token.
void joinDates(std::string &line)
{
    // Takes the first place of each month name, with its case as in kMonths, anywhere in the line.
    for (const char *month : kMonths) {
        size_t at = line.find(month);
        if (at == std::string::npos)
            continue;
        // Two places are tried because a day of one digit is padded: "Dec  4" has blanks at both,
        // "Dec 14" only at the first.
        for (size_t k : {at + 3, at + 4})
            if (k < line.size() && line[k] == ' ')
                line[k] = kDateJoin;
    }
}

std::string shown(std::string token)
{
    std::replace(token.begin(), token.end(), kDateJoin, ' ');
    // The table splits its labels at '|'.
    std::replace(token.begin(), token.end(), '|', '!');
    return token;
}

} // namespace

// The first line that is not blank is the heading and becomes rows[0]; processes follow from
// rows[1]. So "USER PID %CPU" gives the text "User|Pid|%Cpu" with three columns, and "root 1 0.5"
// gives "root|1|0.5" with pid 1 and 0.5 as its third value. A heading without any process still
// counts as success. WHY may be null.
bool PrjPsParse(const std::vector<std::string> &lines, const char *command, PrjPsTable &table, std::string *why)
{
    table = PrjPsTable();
    int pidColumn = -1, wchanColumn = -1, statColumn = -1;
    for (const std::string &raw : lines) {
        // Drops the lines of the status command itself, since the shell that popen starts carries
        // the command text in its arguments. Any other process with that text in its line is left
        // out too.
        if (command && *command && raw.find(command) != std::string::npos)
            continue;
        std::string line = raw;
        // The line end goes first, because trimmed() would stop at it and keep the blanks before
        // it.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        line = trimmed(expandTabs(line));
        if (line.empty())
            continue;
        if (table.rows.empty()) {
            std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return tolower(c); });
            PrjPsRow head;
            size_t at = 0;
            while (at < line.size()) {
                while (at < line.size() && isSeparator(line[at]))
                    ++at;
                size_t end = at;
                while (end < line.size() && !isSeparator(line[end]))
                    ++end;
                if (end == at)
                    break;
                std::string name = line.substr(at, end - at);
                int column = table.columns++;
                // If a heading name occurs twice, the first one counts.
                if (name == "pid" && pidColumn < 0)
                    pidColumn = column;
                else if (name == "wchan" && wchanColumn < 0)
                    wchanColumn = column;
                else if (name == "stat" && statColumn < 0)
                    statColumn = column;
                table.numeric.push_back(numericName(name));
                // A leading percent sign is passed over, so "%cpu" becomes "%Cpu" and "pid"
                // becomes "Pid".
                size_t first = name[0] == '%' ? 1 : 0;
                if (first < name.size())
                    name[first] = static_cast<char>(toupper(static_cast<unsigned char>(name[first])));
                head.text += (column ? "|" : "") + name;
                at = end;
            }
            // Without a PID column rows could neither be matched between runs nor be sent a
            // signal, so the whole output is refused.
            if (pidColumn < 0) {
                if (why)
                    *why = "Invalid output string from\nProcess Status command!\n\nPID column not found!";
                table = PrjPsTable();
                return false;
            }
            // The heading gets a value for each column too, so its row has the same shape as the
            // others.
            head.values.assign(table.columns, PRJ_PS_NO_NUMBER);
            table.rows.push_back(head);
            continue;
        }
        // Must come before the split, which would otherwise make two columns of a date and shift
        // all that follow.
        joinDates(line);
        PrjPsRow row;
        row.values.assign(table.columns, PRJ_PS_NO_NUMBER);
        size_t at = 0;
        for (int column = 0; column < table.columns && at < line.size();) {
            while (at < line.size() && isSeparator(line[at]))
                ++at;
            if (at >= line.size())
                break;
            std::string token;
            // The last column is usually the command with its arguments, so its blanks must not
            // split it.
            if (column == table.columns - 1) {
                token = line.substr(at); // the last column as it stands
                at = line.size();
            } else if (column == statColumn && at + 2 < line.size() && line[at + 1] == ' ' &&
                       !isSeparator(line[at + 2]) && (at + 3 >= line.size() || isSeparator(line[at + 3]))) {
                // For example "S N" followed by a blank: the blank belongs to the state, and
                // splitting there would shift the later columns by one.
                token = line.substr(at, 3); // a state letter with a separate flag
                at += 3;
            } else {
                size_t end = at;
                while (end < line.size() && !isSeparator(line[end]))
                    ++end;
                token = line.substr(at, end - at);
                at = end;
            }
            row.text += (column ? "|" : "") + shown(token);
            if (table.numeric[column])
                row.values[column] = numberOf(token);
            if (column == pidColumn)
                row.pid = atoi(token.c_str());
            ++column;
            // An empty WCHAN: eight blanks after the separator.
            if (column == wchanColumn && column < table.columns - 1 && at + 9 <= line.size() &&
                line.compare(at + 1, 8, "        ") == 0) {
                row.text += "| ";
                ++column;
                at += 1;
            }
        }
        // Drops lines whose PID is missing or no number, for which pid is not positive. It also
        // keeps sendSignal from passing kill() zero or a negative number, which would address
        // whole process groups.
        if (row.pid > 0)
            table.rows.push_back(row);
    }
    if (table.rows.empty() && why)
        *why = "no output";
    return !table.rows.empty();
}

// Loops until the command prints something or the user gives up. COMMAND is changed in place when
// the user enters another one, so the caller goes on with the command that worked. False means
// that there is no usable table, and the user has seen a message or question unless the output
// held nothing but blank or filtered lines.
bool PrjPsRun(Widget parent, std::string &command, PrjPsTable &table)
{
    for (;;) {
        std::string line = "COLUMNS=2048 " + command + " 2>/dev/null";
        if (line.size() > kCommandLineLimit) {
            XjtShowStdDialog(parent, nullptr, "The process status command is too long.", XJT_STD_ERROR);
            return false;
        }
        // popen does not set errno when it runs out of memory, so an old value must not show up in
        // the message.
        errno = 0;
        FILE *out = popen(line.c_str(), "r");
        if (!out) {
            XjtShowErrStrDialog(parent, nullptr, "executing", "Process state command", XJT_STD_ERROR);
            return false;
        }
        std::vector<std::string> lines;
        std::string current;
        int c;
        while ((c = fgetc(out)) != EOF) {
            current += static_cast<char>(c);
            if (c == '\n') {
                lines.push_back(current);
                current.clear();
            }
        }
        // Keeps a last line that has no line end.
        if (!current.empty())
            lines.push_back(current);
        pclose(out);
        // Only the output decides, not the exit status. A mistyped command ends up here, as its
        // error text goes to /dev/null.
        if (lines.empty()) {
            if (XjtShowStdDialog(parent, nullptr,
                                 "An error occurred while executing ^bProcess State^b command.\nDo you want to "
                                 "change ^bProcess State^b command line?",
                                 XJT_STD_QUESTION) != 1)
                return false;
            char *given = XjtGetUserText(1, parent, command.c_str(), "Enter new process state command:",
                                         "New command");
            if (!given)
                return false;
            std::string next = squeezed(given);
            XtFree(given);
            if (next.empty())
                return false;
            command = next;
            continue;
        }
        std::string why;
        if (!PrjPsParse(lines, command.c_str(), table, &why)) {
            if (why != "no output")
                XjtShowStdDialog(parent, nullptr, why.c_str(), XJT_STD_ERROR);
            return false;
        }
        return true;
    }
}

namespace {

// The table's order: numbers by value where both rows have one, texts by
// the table's own comparison, equal texts by process id.
int compareRows(const void *a, const void *b)
{
    t_node *na = *static_cast<t_node *const *>(a), *nb = *static_cast<t_node *const *>(b);
    auto *ra = static_cast<Shown *>(XmPrjTreeGetClientDataFromNode(na));
    auto *rb = static_cast<Shown *>(XmPrjTreeGetClientDataFromNode(nb));
    int direction = 0;
    int column = ps.table ? XmPrjTreeGetSortColumn(ps.table, &direction) : 0;
    if (!ra || !rb || column < 1 || column > static_cast<int>(ra->row.values.size()) ||
        column > static_cast<int>(rb->row.values.size()))
        return XmPrjTreeDefaultSortProc(a, b);
    float va = ra->row.values[column - 1], vb = rb->row.values[column - 1];
    int result;
    if (va == PRJ_PS_NO_NUMBER || vb == PRJ_PS_NO_NUMBER) {
        const char *ta = XmPrjTreeGetColumnLabel(ps.table, na, column);
        const char *tb = XmPrjTreeGetColumnLabel(ps.table, nb, column);
        // Equal texts of different processes are ordered by process id, so such rows do not change
        // places from one refresh to the next.
        if (strcmp(ta ? ta : "", tb ? tb : "") != 0 || ra->row.pid == rb->row.pid)
            return XmPrjTreeDefaultSortProc(a, b);
        result = ra->row.pid < rb->row.pid ? -1 : 1;
    } else if (va == vb)
        return XmPrjTreeDefaultSortProc(a, b);
    else
        result = va < vb ? -1 : 1;
    // Only results found here are reversed; the default procedure's result is returned as it is.
    return direction == 1 ? -result : result;
}

void startTimer();

void addItem(std::unique_ptr<Shown> s)
{
    // Taken before the move below empties S. The record stays at the same heap address when the
    // map takes it over, so the item can hold this pointer.
    Shown *raw = s.get();
    raw->item = XmPrjTreeAddSimpleItem(ps.table, raw->row.text.c_str(), raw);
    ps.shown[raw->row.pid] = std::move(s);
}

// Brings the table in step with a new run: changed rows renamed, ended
// processes removed, new ones added; sorted on a change or when FORCE.
void refresh(bool force)
{
    // The pending tick is cancelled first, so none can fire while PrjPsRun waits for an answer in
    // a dialog.
    if (ps.timer) {
        XtRemoveTimeOut(ps.timer);
        ps.timer = 0;
    }
    // Returning here without startTimer is what ends the cycle for a hidden or destroyed window.
    if (!ps.table || ps.table->core.being_destroyed || !ps.desk || !XtIsManaged(ps.desk->dialog))
        return;
    PrjPsTable table;
    // A failed run or another number of columns leaves the old rows in place.
    if (PrjPsRun(ps.desk->dialog, ps.command, table) && table.columns == ps.header.columns) {
        bool changed = false;
        for (auto &entry : ps.shown)
            entry.second->seen = false;
        std::vector<std::unique_ptr<Shown>> added;
        // Starts at 1, since row 0 is the heading.
        for (size_t i = 1; i < table.rows.size(); ++i) {
            PrjPsRow &row = table.rows[i];
            auto found = ps.shown.find(row.pid);
            if (found != ps.shown.end() && !found->second->seen) {
                Shown &s = *found->second;
                s.seen = true;
                // Rows with the same text are left alone. If a pass changes nothing, there is no
                // sort either, unless FORCE asks for it.
                if (s.row.text != row.text) {
                    s.row = row;
                    XmPrjTreeRenameItem(ps.table, s.item, s.row.text.c_str(), nullptr);
                    changed = true;
                }
            } else if (found == ps.shown.end()) {
                auto s = std::make_unique<Shown>();
                s->row = row;
                s->seen = true;
                added.push_back(std::move(s));
            }
        }
        for (auto it = ps.shown.begin(); it != ps.shown.end();) {
            if (!it->second->seen) {
                // The item goes before its record, because its client data points to that record.
                XmPrjTreeDeleteItem(ps.table, it->second->item);
                it = ps.shown.erase(it);
                changed = true;
            } else
                ++it;
        }
        for (auto &s : added) {
            addItem(std::move(s));
            changed = true;
        }
        if (changed || force)
            XmPrjTreeSortItems(ps.table, True);
    }
    // Reached after a failed run as well, so the next tick tries again.
    startTimer();
}

void timerFired(XtPointer, XtIntervalId *)
{
    // An Xt timeout fires once and is then gone, so its id must be forgotten before refresh would
    // try to remove it.
    ps.timer = 0;
    refresh(false);
}

void startTimer()
{
    // Replaces a pending tick, so there is never more than one chain of timeouts.
    if (ps.timer)
        XtRemoveTimeOut(ps.timer);
    ps.timer = XtAppAddTimeOut(XtWidgetToApplicationContext(ps.desk->dialog), ps.interval ? ps.interval : 1000,
                               timerFired, nullptr);
}

// Widens each column but the last (the command, which may be long) to its
// longest text, so that no number or name is cut.
void fitColumns(const PrjPsTable &table)
{
    XmFontList fonts = nullptr;
    XtVaGetValues(ps.table, XmNfontList, &fonts, NULL);
    if (!fonts)
        return;
    // Measures the heading as well, as row 0 of TABLE. Cells are found by the '|' that PrjPsParse
    // puts between them, and a short row simply ends early.
    std::vector<int> widths(table.columns, 0);
    for (const PrjPsRow &row : table.rows) {
        size_t at = 0;
        for (int c = 0; c + 1 < table.columns && at <= row.text.size(); c++) {
            size_t bar = row.text.find('|', at);
            std::string cell = row.text.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            XmString text = XmStringCreateLocalized(const_cast<char *>(cell.c_str()));
            widths[c] = std::max<int>(widths[c], XmStringWidth(fonts, text));
            XmStringFree(text);
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
    }
    // The first column also holds the sort mark of its title.
    for (int c = 0; c + 1 < table.columns; c++)
        if (int want = widths[c] + (c ? 12 : 28); want > XmPrjTreeGetTitleItemWidth(ps.table, c + 1))
            XmPrjTreeSetTitleItemWidth(ps.table, c + 1, want);
}

// A table for the columns of TABLE in the frame, holding its rows.
void makeTable(const PrjPsTable &table)
{
    // Needs ps.frame and ps.desk. It sets ps.table before the first sort, because compareRows asks
    // that widget for the sort column.
    ps.shown.clear();
    ps.header = table;
    Arg args[16];
    Cardinal n = 0;
    // The count is raised outside the macro, since XtSetArg evaluates its first argument twice.
    XtSetArg(args[n], XmNcanSlam, False), ++n;
    XtSetArg(args[n], XmNtraversalOn, True), ++n;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False), ++n;
    XtSetArg(args[n], XmNvisibleLines, 10), ++n;
    XtSetArg(args[n], XmNvisualMode, XmTABLE_LIST), ++n;
    XtSetArg(args[n], XmNtitleString, table.rows[0].text.c_str()), ++n;
    XtSetArg(args[n], XmNnumColumns, table.columns), ++n;
    XtSetArg(args[n], XmNdelimeter, '|'), ++n;
    XtSetArg(args[n], XmNuseSort, True), ++n;
    XtSetArg(args[n], XmNtitleMargin, 2), ++n;
    XtSetArg(args[n], XmNclearOnUpdate, False), ++n;
    XtSetArg(args[n], XmNsortProc, compareRows), ++n;
    XtSetArg(args[n], XmNuserData, ps.desk), ++n;
    ps.table = XmCreateScrolledTreeList(ps.frame, const_cast<char *>("processList"), args, n);
    XmPrjTreeSetAllColumnsSortable(ps.table, True);
    for (int c = 0; c < table.columns; ++c)
        if (table.numeric[c])
            XmPrjTreeSetColumnType(ps.table, c + 1, XmCELL_LABEL, 2);
    for (size_t i = 1; i < table.rows.size(); ++i) {
        auto s = std::make_unique<Shown>();
        s->row = table.rows[i];
        addItem(std::move(s));
    }
    fitColumns(table);
    // Comes after fitColumns, so that a stored layout has the last word over the measured one.
    if (!ps.layout.empty())
        XmPrjTreeSetColumnsLayoutString(ps.table, ps.layout.c_str());
    XtVaSetValues(ps.table, XmNsortColumn, ps.sortColumn, XmNsortDirection, ps.sortDirection, NULL);
    XmPrjTreeSortItems(ps.table, False);
    XtManageChild(ps.table);
}

// Keys may be missing or in any order, and each missing one leaves its field as it was. That is
// why makeWindow sets its defaults first.
void readSettings()
{
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (prjPsIniPath.empty() || !XjtReadIni(prjPsIniPath.c_str(), kSection, &keys, &values, &count))
        return;
    for (int i = 0; i < count; ++i) {
        std::string v = values[i] ? values[i] : "";
        const char *k = keys[i];
        if (!strcasecmp(k, "command")) {
            std::string c = squeezed(trimmed(v));
            if (!c.empty())
                ps.command = c;
        } else if (!strcasecmp(k, "width"))
            ps.width = atoi(v.c_str());
        else if (!strcasecmp(k, "height"))
            ps.height = atoi(v.c_str());
        else if (!strcasecmp(k, "layout"))
            ps.layout = v;
        else if (!strcasecmp(k, "sorting")) {
            int column = 0;
            char direction = 0;
            // "3,^" means column 3 with direction 1; any other character after the comma gives
            // direction 0. An entry that does not fit this form is ignored.
            if (sscanf(v.c_str(), "%d,%c", &column, &direction) == 2 && column > 0) {
                ps.sortColumn = column;
                ps.sortDirection = direction == '^' ? 1 : 0;
            }
        } else if (!strcasecmp(k, "delay")) {
            if (!v.empty())
                ps.interval = strtoul(v.c_str(), nullptr, 10);
        } else if (!strcasecmp(k, "signal"))
            ps.signalPosition = std::max(1, atoi(v.c_str()));
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
}

// Runs as destroy callback of the work area. Xt calls the destroy callbacks of a whole widget tree
// before it takes the widgets apart, so the table and the combo box can still be asked for their
// state.
void saveSettings(Widget, XtPointer, XtPointer)
{
    if (ps.timer) {
        XtRemoveTimeOut(ps.timer);
        ps.timer = 0;
    }
    if (prjPsIniPath.empty() || !ps.table)
        return;
    Dimension w = 0, h = 0;
    XtVaGetValues(ps.desk->work, XmNwidth, &w, XmNheight, &h, NULL);
    char *layout = XmPrjTreeGetColumnsLayoutString(ps.table);
    int direction = 0;
    int column = XmPrjTreeGetSortColumn(ps.table, &direction);
    int position = 0;
    XtVaGetValues(ps.signals, XmNselectedPosition, &position, NULL);
    std::string width = std::to_string(w), height = std::to_string(h),
                sorting = std::to_string(column) + "," + (direction == 1 ? "^" : "v"),
                delay = std::to_string(ps.interval), signal = std::to_string(position > 0 ? position : 1);
    // Keys and values match by position, and the count given to XjtWriteIni must be raised along
    // with both arrays. The names have to be those readSettings looks for.
    const char *keys[] = {"command", "width", "height", "layout", "sorting", "delay", "signal"};
    const char *values[] = {ps.command.c_str(), width.c_str(), height.c_str(), layout ? layout : "",
                            sorting.c_str(), delay.c_str(), signal.c_str()};
    XjtWriteIni(prjPsIniPath.c_str(), kSection, keys, values, 7);
    XtFree(layout);
    // With these cleared, refresh returns early and PrjProcessStatusWindow makes a new window.
    ps.table = nullptr;
    ps.desk = nullptr;
    ps.shown.clear();
}

void sendSignal(Widget, XtPointer, XtPointer)
{
    int position = 0;
    XtVaGetValues(ps.signals, XmNselectedPosition, &position, NULL);
    t_node *item = XmPrjTreeGetSelectedItem(ps.table);
    auto *s = item ? static_cast<Shown *>(XmPrjTreeGetClientData(ps.table, item)) : nullptr;
    // Nothing selected in the table or no valid signal position only rings the bell.
    if (!s || position < 1 || position > static_cast<int>(ps.signalNumbers.size())) {
        XjtBell(ps.table);
        return;
    }
    int number = ps.signalNumbers[position - 1];
    if (kill(s->row.pid, number) != 0) {
        char what[64];
        snprintf(what, sizeof what, "signal %d to process %d", number, s->row.pid);
        XjtShowErrStrDialog(ps.desk->dialog, nullptr, "sending", what, XJT_STD_ERROR);
        return;
    }
    // Runs the command at once, so that a process ended by the signal can leave the table without
    // waiting for the next tick.
    refresh(true);
}

void askCommand()
{
    char *given = XjtGetUserText(1, ps.desk->dialog, ps.command.c_str(), "Enter new process state command:",
                                 "New command");
    if (!given)
        return;
    std::string command = squeezed(trimmed(given));
    XtFree(given);
    if (command.empty() || command == ps.command)
        return;
    // The new command is tried on local variables first, so a failure leaves the present table and
    // command untouched.
    PrjPsTable table;
    if (!PrjPsRun(ps.desk->dialog, command, table))
        return;
    // Asked before the old table is destroyed, as the focus may be in it; it then moves to the new
    // table.
    Widget focus = XmGetFocusWidget(ps.desk->dialog);
    bool tableHadFocus = focus == ps.table;
    // Layout and sort column refer to the old command's columns and may not fit the new ones.
    ps.layout.clear();
    ps.sortColumn = 1;
    ps.sortDirection = 0;
    // The scrolled window that XmCreateScrolledTreeList put around the table; destroying it takes
    // the table along.
    Widget old = XtParent(ps.table);
    ps.table = nullptr;
    XtDestroyWidget(old);
    makeTable(table);
    ps.command = command;
    startTimer();
    XmProcessTraversal(tableHadFocus || !focus ? ps.table : focus, XmTRAVERSE_CURRENT);
}

// INDEX is the button's place in the row: Close, Update, Options, Help. The window manager's close
// also arrives here, as 0.
void buttonPressed(Widget, XtPointer index, XtPointer)
{
    switch (static_cast<int>(reinterpret_cast<long>(index))) {
    case 0:
        if (ps.timer)
            XtRemoveTimeOut(ps.timer);
        ps.timer = 0;
        // Hidden, not destroyed: the table and its records remain, and PrjProcessStatusWindow can
        // show them again.
        XtUnmanageChild(ps.desk->dialog);
        break;
    case 1:
        GetEditField(ps.intervalField, &ps.intervalSeconds);
        // The field holds seconds: 5 gives 5000, and 0 or less is raised to 1000.
        ps.interval = static_cast<unsigned long>(std::max(1, ps.intervalSeconds)) * 1000;
        refresh(true);
        break;
    case 2:
        askCommand();
        break;
    default:
        XtCallCallbacks(ps.desk->pane, XmNhelpCallback, nullptr);
        break;
    }
}

} // namespace

namespace {

// Makes the window; false when the command gives no table.
bool makeWindow(Widget shell)
{
    // Set anew for each window, in place of the initial values in PsWindow, so that nothing of an
    // earlier window stays where the settings file has no entry.
    ps.width = 900;
    ps.height = 360;
    ps.signalPosition = 1;
    ps.layout.clear();
    readSettings();
    PrjPsTable table;
    // Run before any widget exists, so a command that gives no table leaves no half-made window
    // behind.
    if (!PrjPsRun(shell, ps.command, table))
        return false;
    CreateDesk(shell, 5, 5, "Process Status", &ps.desk);
    if (!ps.desk)
        return false;
    Screen *screen = XtScreen(shell);
    XtVaSetValues(ps.desk->dialog, XmNdialogStyle, XmDIALOG_MODELESS, NULL);
    XtVaSetValues(XtParent(ps.desk->dialog), XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions, MWM_FUNC_ALL,
                  NULL);
    Dimension m = XjtWidth(0.5f);
    ps.frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, ps.desk->work, XmNshadowType, XmSHADOW_IN,
                                       XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                       XmNtopAttachment, XmATTACH_FORM, XmNleftOffset, m, XmNrightOffset, m,
                                       XmNtopOffset, m, XmNbottomOffset, m / 3, NULL);
    makeTable(table);
    XtAddCallback(ps.desk->work, XmNdestroyCallback, saveSettings, nullptr);

    // The signals the system describes.
    std::vector<std::string> names;
    ps.signalNumbers.clear();
    for (int number = 1; number <= 49; ++number) {
        const char *d = strsignal(number);
        // Numbers without a real description are skipped, so a list position is not a signal
        // number. The others read like "Hangup (1)".
        if (!d || !strncmp(d, "Unknown", 7) || !strncmp(d, "Unused", 6))
            continue;
        names.push_back(std::string(d) + " (" + std::to_string(number) + ")");
        ps.signalNumbers.push_back(number);
    }
    XmString label = XmStringCreateLocalized(const_cast<char *>("Send signal:"));
    Widget send = XtVaCreateManagedWidget("sendSignal", xmPushButtonWidgetClass, ps.desk->work, XmNlabelString,
                                          label, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, m,
                                          XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, m, NULL);
    XmStringFree(label);
    XtAddCallback(send, XmNactivateCallback, sendSignal, nullptr);
    ps.signals = XtVaCreateManagedWidget("cb", xjtComboBoxWidgetClass, ps.desk->work, XmNcomboBoxType, 2,
                                         XmNvisibleItemCount, 6, XmNshadowType, XmSHADOW_IN, XmNleftAttachment,
                                         XmATTACH_WIDGET, XmNleftWidget, send, XmNleftOffset, 2,
                                         XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, m, NULL);
    for (const std::string &name : names) {
        XmString item = XmStringCreateLocalized(const_cast<char *>(name.c_str()));
        XjtComboBoxAddItem(ps.signals, item, 0, False);
        XmStringFree(item);
    }
    // A stored position beyond the end of the list selects the last signal.
    XjtComboBoxSelectPos(ps.signals, std::min<int>(ps.signalPosition, static_cast<int>(names.size())), False);
    Dimension boxHeight = 0;
    XtVaGetValues(ps.signals, XmNheight, &boxHeight, NULL);
    XtVaSetValues(send, XmNheight, boxHeight, NULL);
    // Whole seconds, at least one: 2500 ms shows as 2 and 400 ms as 1. The interval itself changes
    // only when Update is pressed.
    ps.intervalSeconds = static_cast<int>(std::max(1UL, ps.interval / 1000));
    SetEditField(ps.desk, 0, 0, "Update interval (sec):", 0, &ps.intervalSeconds, 1, 5, 5, &ps.intervalField);
    if (ps.intervalField) {
        Widget field = ps.intervalField->widget;
        XtVaSetValues(field, XmNtopAttachment, XmATTACH_NONE, XmNleftAttachment, XmATTACH_NONE,
                      XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, m, XmNbottomAttachment, XmATTACH_FORM,
                      XmNbottomOffset, m, NULL);
        XtAddCallback(reinterpret_cast<XjtDeskEditField *>(ps.intervalField)->text, XmNmodifyVerifyCallback,
                      XjtTextVerifyCallback, reinterpret_cast<XtPointer>(2));
        XtVaSetValues(ps.signals, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, field, XmNrightOffset, 10,
                      NULL);
    }
    // Attached only now, because the combo box below the frame did not exist when the frame was
    // made.
    XtVaSetValues(ps.frame, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, ps.signals, NULL);
    ps.desk->extentX = static_cast<unsigned short>(std::min<int>(ps.width, WidthOfScreen(screen)));
    ps.desk->extentY = static_cast<unsigned short>(std::min<int>(ps.height, HeightOfScreen(screen)));
    // The labels are separated by null characters, so the count has to be given with them.
    OpenDeskExt(ps.desk, "&Close\0&Update\0&Options\0&Help", 4);
    for (int i = 0; i < ps.desk->buttonCount && i < 4; ++i) {
        // The desk's own callbacks are taken off, so that buttonPressed alone decides what a
        // button does.
        XtRemoveAllCallbacks(ps.desk->buttons[i], XmNactivateCallback);
        XtAddCallback(ps.desk->buttons[i], XmNactivateCallback, buttonPressed, reinterpret_cast<XtPointer>(long(i)));
    }
    XjtAddDeleteWindowCallback(XtParent(ps.desk->dialog), buttonPressed, reinterpret_cast<XtPointer>(0L));
    XtVaSetValues(ps.desk->work, XmNwidth, std::min<int>(ps.width, WidthOfScreen(screen)), XmNheight,
                  std::min<int>(ps.height, HeightOfScreen(screen)), NULL);
    XmProcessTraversal(ps.table, XmTRAVERSE_CURRENT);
    startTimer();
    return true;
}

} // namespace

void PrjProcessStatusWindow(Widget w)
{
    Widget shell = XjtGetWMShell(w);
    if (!shell)
        shell = w;
    Cursor busy = XCreateFontCursor(XtDisplay(shell), 150 /* watch */);
    // An unrealized shell has no X window yet on which a cursor could be set.
    if (XtIsRealized(shell))
        XDefineCursor(XtDisplay(shell), XtWindow(shell), busy);
    if (ps.desk && XjtDeskIsValid(ps.desk)) {
        // Must come before refresh, which does nothing while the dialog is unmanaged. refresh also
        // starts the timer again that Close had stopped.
        XtManageChild(ps.desk->dialog);
        refresh(true);
    } else {
        ps.desk = nullptr;
        makeWindow(shell);
    }
    if (XtIsRealized(shell))
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
    XFreeCursor(XtDisplay(shell), busy);
}
