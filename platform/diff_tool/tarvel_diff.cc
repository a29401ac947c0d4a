// Difference and merge program.
//
//   tarvel_diff LEFT RIGHT [-module NAME]        ("-" for a missing side)
//   tarvel_diff [-delete] [-merge MERGED] -l FILE [-l_label TEXT]
//               -r FILE [-r_label TEXT] [-module NAME]
//
// Shows two files side by side with their differences marked; Go > Next
// and Previous walk them. With -merge the user takes the left side, the
// right side or both of each difference, from the Merge menu or the row of
// buttons under the texts; File > Save (or the Save button) writes the
// merged text to MERGED and the line "merged" on standard output (the IDE reads
// it over a socket). -delete removes the -l and -r files when the program
// ends. In a comparison File > Open Left and Open Right choose other
// files. Empty words are skipped. When _XJT_PARENT_WINDOW holds a window
// number the window is transient for that window.
#include "diff_model.h"
#include "../../libtarvel/toolkit/clientpid.h"
#include "base/paths.h"

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/CascadeB.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "testctl.h"

namespace {

struct Side {
    std::string path, label;
    DtFile file; // its text; line starts are its text positions too
    Widget text = nullptr;
};

// Where the comparison of the two sides stands: their files are read in
// steps by a work procedure, then `diff` runs as a child whose output
// comes in through an input handler, all while the window answers.
enum Stage { IDLE, READING, COMPARING, SHOWING, COMPARED };

struct Comparison {
    Stage stage = IDLE;
    XtWorkProcId reader = 0;
    pid_t child = -1;
    int out = -1;
    XtInputId input = 0;
    XtIntervalId ticker = 0;
    std::string output;
    time_t started = 0;
    int showSide = 0;    // the side being put in its widget, and how far
    size_t shown = 0;
    uint64_t limit = UINT64_MAX; // memory the comparison may take, and what sets it
    std::string limitName;
};

struct Options {
    std::string merged, module;
    bool merge = false, deleteFiles = false;
    std::vector<std::string> xtArgs; // -display and -geometry for the toolkit
};

XtAppContext app;
Widget top, status, progress, stopButton, stopItem, saveItem, saveButton;
Comparison cmp;
Side sides[2];
Options opt;
std::vector<DtHunk> hunks;
int current = -1;
bool saved = true;
XtSignalId termSignal;

void usage()
{
    fprintf(stderr, "usage: tarvel_diff LEFT RIGHT [-module NAME]\n"
                    "       tarvel_diff [-delete] [-merge MERGED] -l FILE [-l_label TEXT] -r FILE "
                    "[-r_label TEXT] [-module NAME]\n");
    exit(2);
}

// Reads the command line into OPT and the two sides; a bad one ends the
// program with the usage text.
void readArguments(int argc, char **argv)
{
    std::vector<std::string> plain;
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc)
            usage();
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.empty())
            continue;
        if (a == "-merge") {
            opt.merge = true;
            opt.merged = value(i);
        } else if (a == "-l")
            sides[0].path = value(i);
        else if (a == "-l_label")
            sides[0].label = value(i);
        else if (a == "-r")
            sides[1].path = value(i);
        else if (a == "-r_label")
            sides[1].label = value(i);
        else if (a == "-module")
            opt.module = i + 1 < argc ? argv[++i] : "";
        else if (a == "-delete")
            opt.deleteFiles = true;
        else if (a == "-display" || a == "-geometry") {
            opt.xtArgs.push_back(a);
            opt.xtArgs.push_back(value(i));
        } else if (a == "-" || a[0] != '-')
            plain.push_back(a);
        else
            usage();
    }
    if (!plain.empty()) {
        if (plain.size() != 2 || !sides[0].path.empty() || !sides[1].path.empty())
            usage();
        sides[0].path = plain[0];
        sides[1].path = plain[1];
    }
    if (opt.merge && opt.merged.empty())
        usage();
    for (Side &s : sides)
        if (s.label.empty())
            s.label = s.path.empty() || s.path == "-" ? "(none)" : s.path;
}

void removeGivenFiles()
{
    if (!opt.deleteFiles)
        return;
    for (Side &s : sides)
        if (!s.path.empty() && s.path != "-")
            unlink(s.path.c_str());
}

void stopComparison();

void quit(int code)
{
    stopComparison();
    removeGivenFiles();
    exit(code);
}

// Appends to the side's widget the text from FROM up to the line start TO,
// NUL bytes shown as '?' since the widget cannot hold them (copied only
// then).
void showPart(Side &s, size_t from, size_t to)
{
    char *data = s.file.data;
    char kept = data[to];
    data[to] = '\0';
    const char *part = data + from;
    std::string copy;
    if (memchr(part, '\0', to - from)) {
        copy.assign(part, to - from);
        for (char &c : copy)
            if (!c)
                c = '?';
        part = copy.c_str();
    }
    XmTextInsert(s.text, XmTextGetLastPosition(s.text), const_cast<char *>(part));
    data[to] = kept;
}

XmTextPosition lineStart(const Side &s, int line)
{
    if (line < 0)
        line = 0;
    const std::vector<size_t> &starts = s.file.starts;
    return static_cast<XmTextPosition>(starts[std::min<size_t>(static_cast<size_t>(line), starts.size() - 1)]);
}

const char *choiceText(int choice)
{
    static const char *const texts[] = {"not decided", "left taken", "right taken", "both taken"};
    return texts[choice];
}

void setStatus(const std::string &text)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    XtVaSetValues(status, XmNlabelString, s, NULL);
    XmStringFree(s);
}

int undecided()
{
    int n = 0;
    for (const DtHunk &h : hunks)
        n += h.choice == DT_UNDECIDED;
    return n;
}

void showState()
{
    for (Widget w : {saveItem, saveButton})
        if (w)
            XtSetSensitive(w, opt.merge && cmp.stage == COMPARED && undecided() == 0);
    if (cmp.stage != COMPARED)
        return;
    std::string text;
    if (hunks.empty())
        text = "No differences.";
    else {
        text = "Difference " + std::to_string(current + 1) + " of " + std::to_string(hunks.size());
        if (opt.merge)
            text += ": " + std::string(choiceText(hunks[current].choice)) + "; " +
                    std::to_string(undecided()) + " not decided";
    }
    setStatus(text);
}

// Marks every difference on both sides, the current one as selected, and
// scrolls both sides to the current one.
void markDifferences()
{
    for (int side = 0; side < 2; ++side) {
        Side &s = sides[side];
        XmTextSetHighlight(s.text, 0, lineStart(s, INT32_MAX), XmHIGHLIGHT_NORMAL);
        for (size_t i = 0; i < hunks.size(); ++i) {
            const DtHunk &h = hunks[i];
            int start = side ? h.rightStart : h.leftStart, count = side ? h.rightCount : h.leftCount;
            if (!count)
                continue;
            XmTextSetHighlight(s.text, lineStart(s, start), lineStart(s, start + count),
                               static_cast<int>(i) == current ? XmHIGHLIGHT_SELECTED
                                                              : XmHIGHLIGHT_SECONDARY_SELECTED);
        }
        if (current >= 0) {
            int start = side ? hunks[current].rightStart : hunks[current].leftStart;
            XmTextSetTopCharacter(s.text, lineStart(s, start - 3));
            XmTextSetInsertionPosition(s.text, lineStart(s, start));
        }
    }
    showState();
}

void go(int step)
{
    if (hunks.empty())
        return;
    int next = current + step;
    if (next < 0 || next >= static_cast<int>(hunks.size())) {
        XBell(XtDisplay(top), 0);
        return;
    }
    current = next;
    markDifferences();
}

void take(int choice)
{
    if (!opt.merge || current < 0 || cmp.stage != COMPARED)
        return;
    hunks[current].choice = choice;
    saved = false;
    // The next difference not decided yet comes up by itself.
    for (size_t i = 1; i <= hunks.size(); ++i) {
        size_t k = (current + i) % hunks.size();
        if (hunks[k].choice == DT_UNDECIDED) {
            current = static_cast<int>(k);
            break;
        }
    }
    markDifferences();
}

void showError(const std::string &text)
{
    Widget box = XmCreateErrorDialog(top, const_cast<char *>("error"), nullptr, 0);
    XmString s = XmStringCreateLtoR(const_cast<char *>(text.c_str()), XmFONTLIST_DEFAULT_TAG);
    XtVaSetValues(box, XmNmessageString, s, NULL);
    XmStringFree(s);
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    XtAddCallback(box, XmNokCallback, [](Widget w, XtPointer, XtPointer) { XtDestroyWidget(XtParent(w)); },
                  nullptr);
    XtManageChild(box);
}

void save()
{
    if (!opt.merge || undecided() || cmp.stage != COMPARED)
        return;
    std::string err;
    if (!DtWriteFile(opt.merged, DtMerge(sides[0].file, sides[1].file, hunks), err)) {
        showError("Can't write " + opt.merged + ":\n" + err);
        return;
    }
    saved = true;
    printf("merged\n");
    fflush(stdout);
    setStatus("Merged into " + opt.merged + ".");
}

void closeAsked(Widget, XtPointer, XtPointer)
{
    if (saved)
        quit(0);
    Widget box = XmCreateQuestionDialog(top, const_cast<char *>("question"), nullptr, 0);
    XmString s = XmStringCreateLocalized(const_cast<char *>("The merge is not saved. Close anyway?"));
    XtVaSetValues(box, XmNmessageString, s, XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL, NULL);
    XmStringFree(s);
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    XtAddCallback(box, XmNokCallback, [](Widget, XtPointer, XtPointer) { quit(0); }, nullptr);
    XtAddCallback(box, XmNcancelCallback, [](Widget w, XtPointer, XtPointer) { XtDestroyWidget(XtParent(w)); },
                  nullptr);
    XtManageChild(box);
}

bool startComparison(std::string &err);
std::string windowTitle();

// Shows the side's label and the window's title.
void showLabels()
{
    for (int side = 0; side < 2; ++side) {
        Side &s = sides[side];
        XmString l = XmStringCreateLocalized(const_cast<char *>(s.label.c_str()));
        XtVaSetValues(XtNameToWidget(XtParent(XtParent(s.text)), side ? "rightLabel" : "leftLabel"),
                      XmNlabelString, l, NULL);
        XmStringFree(l);
    }
    std::string title = windowTitle();
    XtVaSetValues(top, XmNtitle, title.c_str(), NULL);
}

// NAME with its bytes that are no character as \xHH, as the IDE shows
// names.
std::string shownName(const std::string &name)
{
    char *shown = XjtShownFileName(name.c_str());
    std::string out = shown ? shown : "";
    XtFree(shown);
    return out;
}

std::string windowTitle()
{
    if (opt.merge)
        return "Merge: " + shownName(opt.merged);
    return "Diff: " + shownName(sides[0].label) + " <> " + shownName(sides[1].label);
}

// How much of both files a step of the reader takes.
const size_t readStep = 8 << 20;

void showProgress(int percent, const std::string &text)
{
    XtVaSetValues(progress, XmNvalue, std::clamp(percent, 0, 100), NULL);
    setStatus(text);
}

void setWorking(bool on)
{
    for (Widget w : {progress, stopButton})
        if (w)
            XtSetMappedWhenManaged(w, on);
    if (stopItem)
        XtSetSensitive(stopItem, on);
    showState();
}

// Ends the reading and the diff child of a comparison under way.
void stopComparison()
{
    if (cmp.reader)
        XtRemoveWorkProc(cmp.reader);
    if (cmp.input)
        XtRemoveInput(cmp.input);
    if (cmp.ticker)
        XtRemoveTimeOut(cmp.ticker);
    cmp.reader = 0;
    cmp.input = 0;
    cmp.ticker = 0;
    if (cmp.out >= 0)
        close(cmp.out);
    cmp.out = -1;
    if (cmp.child > 0) {
        kill(cmp.child, SIGTERM);
        while (waitpid(cmp.child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    cmp.child = -1;
    cmp.output.clear();
    cmp.output.shrink_to_fit();
}

// The comparison failed or was refused: say why, and leave the window
// with nothing compared.
void abandon(const std::string &why)
{
    stopComparison();
    cmp.stage = IDLE;
    hunks.clear();
    current = -1;
    setWorking(false);
    setStatus(why);
}

void stopAsked()
{
    if (cmp.stage == READING || cmp.stage == COMPARING || cmp.stage == SHOWING) {
        for (Side &s : sides)
            XmTextSetString(s.text, const_cast<char *>(""));
        abandon("The comparison was stopped.");
    }
}

uint64_t totalBytes() { return static_cast<uint64_t>(sides[0].file.expected + sides[1].file.expected); }

void showComparing(XtPointer = nullptr, XtIntervalId * = nullptr)
{
    showProgress(100, "Comparing... " + std::to_string(time(nullptr) - cmp.started) + " s");
    cmp.ticker = XtAppAddTimeOut(app, 1000, showComparing, nullptr);
}

// How much text a step of showing puts in a widget: a step takes about a
// tenth of a second in a UTF-8 locale, near the window's limit too, where
// a step of 4 MB took most of a second (measured), so that Stop and
// SIGTERM are answered at once all through.
const size_t showStep = 1 << 20;

// Puts a step of the texts in their widgets, whole lines at a time; when
// both are in, marks the differences.
Boolean showStepProc(XtPointer)
{
    Side &s = sides[cmp.showSide];
    const std::vector<size_t> &starts = s.file.starts;
    auto next = std::lower_bound(starts.begin(), starts.end(), cmp.shown + showStep);
    size_t to = next == starts.end() ? s.file.size : *next;
    if (to > cmp.shown)
        showPart(s, cmp.shown, to);
    cmp.shown = to;
    uint64_t done = (cmp.showSide ? sides[0].file.size : 0) + to;
    uint64_t total = std::max<uint64_t>(sides[0].file.size + sides[1].file.size, 1);
    showProgress(static_cast<int>(done * 100 / total), "Showing the texts... " + std::to_string(done >> 20) +
                                                           " of " + std::to_string(total >> 20) + " MB");
    if (to < s.file.size)
        return False;
    // A comparison needs only the text shown from now on; a merge builds
    // its result from the text as read.
    if (!opt.merge) {
        free(s.file.data);
        s.file.data = nullptr;
    }
    if (cmp.showSide++ == 0) {
        cmp.shown = 0;
        return False;
    }
    cmp.reader = 0;
    cmp.stage = COMPARED;
    setWorking(false);
    markDifferences();
    return True;
}

void diffOutput(XtPointer, int *fd, XtInputId *)
{
    char buf[65536];
    ssize_t n = read(*fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n > 0) {
        cmp.output.append(buf, static_cast<size_t>(n));
        return;
    }
    XtRemoveInput(cmp.input);
    XtRemoveTimeOut(cmp.ticker);
    cmp.input = 0;
    cmp.ticker = 0;
    close(cmp.out);
    cmp.out = -1;
    std::string err;
    pid_t child = cmp.child;
    cmp.child = -1;
    std::vector<DtHunk> found;
    bool ok = DtFinishDiff(child, cmp.output, found, err);
    cmp.output.clear();
    cmp.output.shrink_to_fit();
    if (!ok) {
        abandon("Can't compare: " + err);
        return;
    }
    hunks = std::move(found);
    current = hunks.empty() ? -1 : 0;
    cmp.stage = SHOWING;
    cmp.showSide = 0;
    cmp.shown = 0;
    cmp.reader = XtAppAddWorkProc(app, showStepProc, nullptr);
}

// Reads a step of the files; when both are read, starts diff.
Boolean readStepProc(XtPointer)
{
    std::string err;
    size_t budget = readStep;
    for (Side &s : sides) {
        size_t before = s.file.size;
        int more = DtReadSome(s.file, budget, err);
        if (more < 0) {
            cmp.reader = 0;
            abandon("Can't read " + s.path + ": " + err);
            return True;
        }
        budget -= std::min(budget, s.file.size - before);
        if (more || !budget)
            break;
    }
    // A side that grew while read (or whose size was not known, a pipe's)
    // must still fit in its text window.
    for (Side &s : sides) {
        std::string refusal = DtTextRefusal(s.path, std::max<uint64_t>(s.file.expected, s.file.size),
                                            DtTextLimit(DtTextCharSize()));
        if (!refusal.empty()) {
            cmp.reader = 0;
            abandon(refusal);
            showError(refusal);
            return True;
        }
    }
    // The lines are known now as far as read: the pair must still fit in
    // the limit taken before reading (what was read since is no longer
    // available to the system).
    uint64_t read = sides[0].file.size + sides[1].file.size;
    uint64_t lines = sides[0].file.lines() + sides[1].file.lines();
    std::string refusal =
        DtMemoryRefusal(sides[0].path, std::max<uint64_t>(sides[0].file.expected, sides[0].file.size), sides[1].path,
                        std::max<uint64_t>(sides[1].file.expected, sides[1].file.size), lines, cmp.limit, cmp.limitName);
    if (!refusal.empty()) {
        cmp.reader = 0;
        abandon(refusal);
        showError(refusal);
        return True;
    }
    uint64_t total = std::max<uint64_t>(totalBytes(), 1);
    if (sides[0].file.fd >= 0 || sides[1].file.fd >= 0) {
        showProgress(static_cast<int>(read * 100 / total),
                     "Reading... " + std::to_string(read >> 20) + " of " + std::to_string(total >> 20) + " MB");
        return False;
    }
    cmp.reader = 0;
    pid_t pid = DtStartDiff(sides[0].path, sides[1].path, &cmp.out, err);
    if (pid < 0) {
        abandon("Can't compare: " + err);
        return True;
    }
    cmp.child = pid;
    cmp.stage = COMPARING;
    cmp.started = time(nullptr);
    fcntl(cmp.out, F_SETFL, O_NONBLOCK);
    cmp.input = XtAppAddInput(app, cmp.out, reinterpret_cast<XtPointer>(XtInputReadMask), diffOutput, nullptr);
    showComparing();
    return True;
}

// What the text windows cannot hold, then the pair's memory need, from
// the sizes alone; "" when it may fit. Takes the memory limit for the
// reading to come.
std::string refusalBeforeReading()
{
    for (Side &s : sides)
        if (std::string refusal = DtTextRefusal(s.path, s.file.expected, DtTextLimit(DtTextCharSize()));
            !refusal.empty())
            return refusal;
    cmp.limit = DtMemoryLimit(cmp.limitName);
    return DtMemoryRefusal(sides[0].path, sides[0].file.expected, sides[1].path, sides[1].file.expected, 0,
                           cmp.limit, cmp.limitName);
}

// Opens both sides and starts reading and comparing them; ERR says why
// it could not start.
bool startComparison(std::string &err)
{
    stopComparison();
    hunks.clear();
    current = -1;
    cmp.stage = IDLE;
    for (Side &s : sides) {
        if (s.text)
            XmTextSetString(s.text, const_cast<char *>(""));
        std::string why;
        if (!DtOpenFile(s.path, s.file, why)) {
            err = "Can't read " + s.path + ": " + why;
            setStatus(err);
            return false;
        }
    }
    if (std::string refusal = refusalBeforeReading(); !refusal.empty()) {
        for (Side &s : sides)
            s.file = DtFile();
        err = refusal;
        setStatus("The comparison was refused.");
        return false;
    }
    cmp.stage = READING;
    setWorking(true);
    showProgress(0, "Reading...");
    cmp.reader = XtAppAddWorkProc(app, readStepProc, nullptr);
    return true;
}

// Puts the file at PATH in SIDE (0 left, 1 right) and compares anew.
void loadSide(int side, const std::string &path)
{
    Side &s = sides[side];
    if (opt.deleteFiles && !s.path.empty() && s.path != "-")
        unlink(s.path.c_str()); // a file the tool was told to remove
    s.path = s.label = path;
    showLabels();
    std::string err;
    if (!startComparison(err))
        showError(err);
}

void fileChosen(Widget w, XtPointer side, XtPointer call)
{
    auto *cb = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    char *path = nullptr;
    if (XmStringGetLtoR(cb->value, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &path) && path && *path)
        loadSide(static_cast<int>(reinterpret_cast<intptr_t>(side)), path);
    XtFree(path);
    XtDestroyWidget(XtParent(w));
}

// Asks for the file of one side with a file selection dialog.
void chooseFile(intptr_t side)
{
    Widget box = XmCreateFileSelectionDialog(top, const_cast<char *>(side ? "openRight" : "openLeft"), nullptr, 0);
    // Start in the folder of a file already shown, with no name chosen.
    for (const Side *s : {&sides[side], &sides[1 - side]}) {
        size_t slash = s->path.rfind('/');
        if (slash == std::string::npos || !slash)
            continue;
        XmString d = XmStringCreateLocalized(const_cast<char *>(s->path.substr(0, slash).c_str()));
        XtVaSetValues(box, XmNdirectory, d, NULL);
        XmStringFree(d);
        break;
    }
    XmTextFieldSetString(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), const_cast<char *>(""));
    XtVaSetValues(XtParent(box), XmNtitle, side ? "Open Right" : "Open Left", NULL);
    XtAddCallback(box, XmNokCallback, fileChosen, reinterpret_cast<XtPointer>(side));
    XtAddCallback(box, XmNcancelCallback, [](Widget w, XtPointer, XtPointer) { XtDestroyWidget(XtParent(w)); },
                  nullptr);
    XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    XtManageChild(box);
}

struct MenuItem {
    const char *label;
    char mnemonic;
    const char *accelerator, *acceleratorText;
    void (*run)(intptr_t);
    intptr_t arg;
    Widget *keep;
};

void itemActivated(Widget, XtPointer closure, XtPointer)
{
    const MenuItem *item = static_cast<const MenuItem *>(closure);
    item->run(item->arg);
}

void addMenu(Widget bar, const char *title, char mnemonic, const MenuItem *items, size_t n)
{
    Widget pulldown = XmCreatePulldownMenu(bar, const_cast<char *>(title), nullptr, 0);
    XmString s = XmStringCreateLocalized(const_cast<char *>(title));
    XtVaCreateManagedWidget(title, xmCascadeButtonWidgetClass, bar, XmNlabelString, s, XmNmnemonic,
                            static_cast<KeySym>(mnemonic), XmNsubMenuId, pulldown, NULL);
    XmStringFree(s);
    for (size_t i = 0; i < n; ++i) {
        const MenuItem &it = items[i];
        if (!it.label) {
            XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pulldown, NULL);
            continue;
        }
        XmString l = XmStringCreateLocalized(const_cast<char *>(it.label));
        XmString a = XmStringCreateLocalized(const_cast<char *>(it.acceleratorText));
        Widget b = XtVaCreateManagedWidget(it.label, xmPushButtonWidgetClass, pulldown, XmNlabelString, l,
                                           XmNmnemonic, static_cast<KeySym>(it.mnemonic), XmNaccelerator,
                                           it.accelerator, XmNacceleratorText, a, NULL);
        XmStringFree(l);
        XmStringFree(a);
        XtAddCallback(b, XmNactivateCallback, itemActivated, const_cast<MenuItem *>(&it));
        if (it.keep)
            *it.keep = b;
    }
}

const MenuItem mergeFileItems[] = {
    {"Save", 'S', "Ctrl<Key>s", "Ctrl+S", [](intptr_t) { save(); }, 0, &saveItem},
    {"Stop", 't', "<Key>osfCancel", "Esc", [](intptr_t) { stopAsked(); }, 0, &stopItem},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr},
    {"Close", 'C', "Ctrl<Key>q", "Ctrl+Q", [](intptr_t) { closeAsked(nullptr, nullptr, nullptr); }, 0, nullptr},
};
const MenuItem compareFileItems[] = {
    {"Open Left...", 'L', "Ctrl<Key>o", "Ctrl+O", chooseFile, 0, nullptr},
    {"Open Right...", 'R', "Shift Ctrl<Key>o", "Ctrl+Shift+O", chooseFile, 1, nullptr},
    {"Stop", 't', "<Key>osfCancel", "Esc", [](intptr_t) { stopAsked(); }, 0, &stopItem},
    {nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr},
    {"Close", 'C', "Ctrl<Key>q", "Ctrl+Q", [](intptr_t) { closeAsked(nullptr, nullptr, nullptr); }, 0, nullptr},
};
const MenuItem goItems[] = {
    {"Next Difference", 'N', "Ctrl<Key>n", "Ctrl+N", [](intptr_t step) { go(static_cast<int>(step)); }, 1,
     nullptr},
    {"Previous Difference", 'P', "Ctrl<Key>p", "Ctrl+P", [](intptr_t step) { go(static_cast<int>(step)); }, -1,
     nullptr},
};
const MenuItem mergeItems[] = {
    {"Take Left", 'L', "Ctrl<Key>l", "Ctrl+L", [](intptr_t c) { take(static_cast<int>(c)); }, DT_LEFT, nullptr},
    {"Take Right", 'R', "Ctrl<Key>r", "Ctrl+R", [](intptr_t c) { take(static_cast<int>(c)); }, DT_RIGHT, nullptr},
    {"Take Both", 'B', "Ctrl<Key>b", "Ctrl+B", [](intptr_t c) { take(static_cast<int>(c)); }, DT_BOTH, nullptr},
};

// The merge's buttons, in a row of equal widths along the bottom of FORM:
// the Go and Merge items and Save, so each step is one click.
Widget makeMergeButtons(Widget form)
{
    const MenuItem *items[] = {&goItems[1], &goItems[0], &mergeItems[0], &mergeItems[1], &mergeItems[2],
                               &mergeFileItems[0]};
    const int n = static_cast<int>(sizeof items / sizeof *items);
    Widget row = XtVaCreateWidget("buttons", xmFormWidgetClass, form, XmNfractionBase, n, XmNleftAttachment,
                                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                  XmATTACH_FORM, NULL);
    for (int i = 0; i < n; ++i) {
        XmString l = XmStringCreateLocalized(const_cast<char *>(items[i]->label));
        Widget b = XtVaCreateManagedWidget(items[i]->label, xmPushButtonWidgetClass, row, XmNlabelString, l,
                                           XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, i,
                                           XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, i + 1,
                                           XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                           NULL);
        XmStringFree(l);
        XtAddCallback(b, XmNactivateCallback, itemActivated, const_cast<MenuItem *>(items[i]));
        if (items[i] == &mergeFileItems[0])
            saveButton = b;
    }
    XtManageChild(row);
    return row;
}

// One column: the side's label above its text.
void makeSide(Widget form, Side &s, int column, Widget below)
{
    XmString l = XmStringCreateLocalized(const_cast<char *>(s.label.c_str()));
    Widget label = XtVaCreateManagedWidget(column ? "rightLabel" : "leftLabel", xmLabelWidgetClass, form,
                                           XmNlabelString, l, XmNalignment, XmALIGNMENT_BEGINNING,
                                           XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                           XmATTACH_POSITION, XmNleftPosition, column * 50,
                                           XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
                                           column * 50 + 50, NULL);
    XmStringFree(l);
    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), ++n;
    XtSetArg(args[n], XmNeditable, False), ++n;
    XtSetArg(args[n], XmNcursorPositionVisible, False), ++n;
    XtSetArg(args[n], XmNrows, 30), ++n;
    XtSetArg(args[n], XmNcolumns, 64), ++n;
    s.text = XmCreateScrolledText(form, const_cast<char *>(column ? "right" : "left"), args, n);
    XtVaSetValues(XtParent(s.text), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, below, XmNleftAttachment, XmATTACH_POSITION,
                  XmNleftPosition, column * 50, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
                  column * 50 + 50, NULL);
    XtManageChild(s.text);
}

// The row over the buttons: what the tool is doing, and while it reads and
// compares, a bar of its progress and Stop.
Widget makeStatusRow(Widget form, Widget buttons)
{
    Widget row = XtVaCreateWidget("statusRow", xmFormWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                  buttons ? XmATTACH_WIDGET : XmATTACH_FORM, XmNbottomWidget, buttons, NULL);
    XmString s = XmStringCreateLocalized(const_cast<char *>("Stop"));
    stopButton = XtVaCreateManagedWidget("stop", xmPushButtonWidgetClass, row, XmNlabelString, s,
                                         XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                                         XmNbottomAttachment, XmATTACH_FORM, NULL);
    XmStringFree(s);
    XtAddCallback(stopButton, XmNactivateCallback, [](Widget, XtPointer, XtPointer) { stopAsked(); }, nullptr);
    progress = XtVaCreateManagedWidget("progress", xmScaleWidgetClass, row, XmNorientation, XmHORIZONTAL,
                                       XmNminimum, 0, XmNmaximum, 100, XmNeditable, False, XmNshowValue, False,
                                       XmNwidth, 200, XmNscaleWidth, 200, XmNsliderVisual, XmFOREGROUND_COLOR,
                                       XmNslidingMode, XmTHERMOMETER, XmNrightAttachment, XmATTACH_WIDGET,
                                       XmNrightWidget, stopButton, XmNtopAttachment, XmATTACH_FORM,
                                       XmNbottomAttachment, XmATTACH_FORM, NULL);
    status = XtVaCreateManagedWidget("status", xmLabelWidgetClass, row, XmNalignment, XmALIGNMENT_BEGINNING,
                                     XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET,
                                     XmNrightWidget, progress, XmNtopAttachment, XmATTACH_FORM,
                                     XmNbottomAttachment, XmATTACH_FORM, NULL);
    XtManageChild(row);
    return row;
}

void makeWindow()
{
    Widget main = XmCreateMainWindow(top, const_cast<char *>("main"), nullptr, 0);
    Widget bar = XmCreateMenuBar(main, const_cast<char *>("menuBar"), nullptr, 0);
    // A merge saves; a comparison opens other files instead.
    if (opt.merge)
        addMenu(bar, "File", 'F', mergeFileItems, 4);
    else
        addMenu(bar, "File", 'F', compareFileItems, 5);
    addMenu(bar, "Go", 'G', goItems, 2);
    if (opt.merge)
        addMenu(bar, "Merge", 'M', mergeItems, 3);
    XtManageChild(bar);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, main, NULL);
    Widget buttons = opt.merge ? makeMergeButtons(form) : nullptr;
    Widget row = makeStatusRow(form, buttons);
    makeSide(form, sides[0], 0, row);
    makeSide(form, sides[1], 1, row);
    XtManageChild(form);
    XmMainWindowSetAreas(main, bar, nullptr, nullptr, nullptr, form);
    XtManageChild(main);
}

void makeTransient()
{
    const char *parent = getenv("_XJT_PARENT_WINDOW");
    if (!parent || !*parent)
        return;
    char *end = nullptr;
    unsigned long w = strtoul(parent, &end, 10);
    if (*end || !w)
        return;
    XSetTransientForHint(XtDisplay(top), XtWindow(top), static_cast<Window>(w));
}

void onTerm(int) { XtNoticeSignal(termSignal); }

} // namespace

int main(int argc, char **argv)
{
    readArguments(argc, argv);
    setlocale(LC_CTYPE, ""); // what the text widgets will hold depends on it
    // Files that cannot be opened, a file too large for its text window
    // or a pair too large for the memory there is are refused before
    // anything is read.
    for (Side &s : sides) {
        std::string err;
        if (!DtOpenFile(s.path, s.file, err)) {
            fprintf(stderr, "tarvel_diff: can't read %s: %s\n", s.path.c_str(), err.c_str());
            quit(2);
        }
    }
    std::string refusal = refusalBeforeReading();
    if (!refusal.empty()) {
        fprintf(stderr, "tarvel_diff: %s\n", refusal.c_str());
        for (Side &s : sides)
            s.file = DtFile();
    }

    std::vector<char *> xtArgv{argv[0]};
    for (std::string &a : opt.xtArgs)
        xtArgv.push_back(a.data());
    int xtArgc = static_cast<int>(xtArgv.size());
    xtArgv.push_back(nullptr);
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    std::string title = windowTitle();
    top = XtVaOpenApplication(&app, "TarvelDiff", nullptr, 0, &xtArgc, xtArgv.data(), nullptr,
                              applicationShellWidgetClass, XmNtitle, title.c_str(), XmNiconName, "Diff",
                              XmNdeleteResponse, XmDO_NOTHING, NULL);
    XjtMarkShellsWithPid(XtDisplay(top));
    termSignal = XtAppAddSignal(app, [](XtPointer, XtSignalId *) { quit(0); }, nullptr);
    signal(SIGTERM, onTerm);
    signal(SIGINT, onTerm);
    Atom del = XmInternAtom(XtDisplay(top), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(top, del, closeAsked, nullptr);
    if (!refusal.empty()) {
        // Said in a window too, since the IDE shows no error output.
        XtSetMappedWhenManaged(top, False);
        XtRealizeWidget(top);
        Widget box = XmCreateErrorDialog(top, const_cast<char *>("refused"), nullptr, 0);
        XmString s = XmStringCreateLtoR(const_cast<char *>(refusal.c_str()), XmFONTLIST_DEFAULT_TAG);
        XtVaSetValues(box, XmNmessageString, s, NULL);
        XmStringFree(s);
        XtVaSetValues(XtParent(box), XmNtitle, title.c_str(), NULL);
        XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
        XtAddCallback(box, XmNokCallback, [](Widget, XtPointer, XtPointer) { quit(2); }, nullptr);
        XmAddWMProtocolCallback(XtParent(box), del, [](Widget, XtPointer, XtPointer) { quit(2); }, nullptr);
        XtManageChild(box);
        XtAppMainLoop(app);
    }
    makeWindow();
    XtRealizeWidget(top);
    makeTransient();
    std::string err;
    if (!startComparison(err))
        showError(err);
    XjtStartTestControl(app, top, "tarvel_diff");
    XtAppMainLoop(app);
    return 0;
}
