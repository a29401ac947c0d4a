// Replace across the files of a search: the modal "Replace" dialog lists
// the files with what will be done to each (sed in place, interactively in
// the editor server, revision-control check-out and check-in) and runs it.
//
// sed changes exactly the hits the search listed and takes the replacement
// as typed unless it is marked as a pattern. It writes into a temporary
// file beside the file, which is renamed over the file only after sed
// exited 0; Stop, or the time limit for one file, ends sed and leaves the
// file as it was. Every word of the sed command line is quoted for /bin/sh.
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/Scale.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/help.h"
#include "grep.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjview.h"
#include "prjwin.h"
#include "revctl.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "protocol/originator.h"
#include "toolkit/dialogs.h"

namespace {

std::string quoted(const std::string &word)
{
    char *q = XjtShellQuote(word.c_str());
    std::string out = q;
    XtFree(q);
    return out;
}

std::string modeText(mode_t mode)
{
    std::string s = S_ISDIR(mode) ? "d" : "-";
    const char *rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; i++)
        s += (mode & (0400 >> i)) ? rwx[i] : '-';
    return s;
}

std::string rowLabel(const GrepReplaceRow &row, const struct stat &st)
{
    auto yes = [](bool on) { return on ? "Yes" : "No"; };
    return GrepShownName(row.name) + "|" + modeText(st.st_mode) + "|" + (row.inProject ? "Yes" : "") + "|" +
           yes(row.checkOut) + "|" + yes(row.checkIn) + "|" + yes(row.interactive) + "|" + GrepShownName(row.directory);
}

std::string rowPath(const GrepReplaceRow &row)
{
    return row.directory.empty() ? row.name : row.directory + "/" + row.name;
}

void answerButton(Widget w, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    if (w == tool->replaceOk)
        tool->replaceAnswer = 1;
    else if (w == tool->replaceCancel && tool->replacing)
        tool->replaceStop = true;       // Cancel stops a run
    else if (w == tool->replaceCancel)
        tool->replaceAnswer = 2;
    else if (w == tool->replaceRemove)
        tool->replaceAnswer = 3;
}

void closeDialog(Widget, XtPointer closure, XtPointer)
{
    static_cast<GrepTool *>(closure)->replaceAnswer = 2;
}

void dialogGone(Widget, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    tool->replaceShell = nullptr;
    tool->replaceAnswer = -1;
}

// Clicking a check cell (Check-Out, Check-In, Interactive) toggles it.
void cellClicked(Widget, XtPointer closure, XtPointer callData)
{
    auto *tool = static_cast<GrepTool *>(closure);
    auto *cbs = static_cast<XmPrjTreeCallbackStruct *>(callData);
    if (!cbs->item || cbs->column < 4 || cbs->column > 6 || tool->replaceRan)
        return;
    for (size_t i = 0; i < tool->rows.size(); i++)
        if (tool->rows[i].item == cbs->item) {
            const GrepReplaceRow &r = tool->rows[i];
            bool on = cbs->column == 4 ? r.checkOut : cbs->column == 5 ? r.checkIn : r.interactive;
            GrepSetReplaceCell(tool, i, cbs->column, !on);
        }
}

void buildDialog(GrepTool *tool)
{
    tool->replaceShell = XtVaCreatePopupShell("Replace", xmDialogShellWidgetClass, tool->shell, XmNtitle, "Replace",
                                              XmNdeleteResponse, XmDO_NOTHING, nullptr);
    XtAddCallback(tool->replaceShell, XmNdestroyCallback, dialogGone, tool);
    // Closed by the window manager: as Cancel (or as Done after a run).
    Atom deleteWindow = XmInternAtom(XtDisplay(tool->replaceShell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(tool->replaceShell, deleteWindow, closeDialog, tool);
    // The dialog stays up while its buttons are used: OK runs the replace
    // and then reads "Done", Remove takes rows out.
    Widget form = XtVaCreateWidget("replaceForm", xmFormWidgetClass, tool->replaceShell, XmNmarginWidth, 5,
                                   XmNmarginHeight, 5, XmNwidth, 640, XmNheight, 360, XmNautoUnmanage, False,
                                   nullptr);
    tool->replaceMessage = XtVaCreateManagedWidget("message", xmTextFieldWidgetClass, form, XmNeditable, False,
                                                   XmNshadowThickness, 0, XmNcursorPositionVisible, False,
                                                   XmNtraversalOn, False, XmNtopAttachment, XmATTACH_FORM,
                                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                                   XmATTACH_FORM, nullptr);
    tool->replaceOk = XtVaCreateManagedWidget("OK", xmPushButtonWidgetClass, form, XmNbottomAttachment, XmATTACH_FORM,
                                              XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 2, nullptr);
    tool->replaceCancel = XtVaCreateManagedWidget("Cancel", xmPushButtonWidgetClass, form, XmNbottomAttachment,
                                                  XmATTACH_FORM, XmNleftAttachment, XmATTACH_POSITION,
                                                  XmNleftPosition, 27, nullptr);
    tool->replaceRemove = XtVaCreateManagedWidget("Remove", xmPushButtonWidgetClass, form, XmNbottomAttachment,
                                                  XmATTACH_FORM, XmNleftAttachment, XmATTACH_POSITION,
                                                  XmNleftPosition, 52, nullptr);
    Widget help = XtVaCreateManagedWidget("Help", xmPushButtonWidgetClass, form, XmNbottomAttachment, XmATTACH_FORM,
                                          XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 77, nullptr);
    // Help and F1 (the form's help callback) show the tool's help page.
    XtAddCallback(help, XmNactivateCallback, XjtLoadHelp, nullptr);
    XtAddCallback(form, XmNhelpCallback, XjtLoadHelp, nullptr);
    for (Widget b : {tool->replaceOk, tool->replaceCancel, tool->replaceRemove})
        XtAddCallback(b, XmNactivateCallback, answerButton, tool);
    Widget progressFrame = XtVaCreateManagedWidget("progressFrame", xmFrameWidgetClass, form, XmNbottomAttachment,
                                                   XmATTACH_WIDGET, XmNbottomWidget, tool->replaceOk,
                                                   XmNbottomOffset, 4, XmNleftAttachment, XmATTACH_FORM,
                                                   XmNrightAttachment, XmATTACH_FORM, nullptr);
    tool->progressBar = XtVaCreateManagedWidget("progressBar", xmScaleWidgetClass, progressFrame, XmNorientation,
                                                XmHORIZONTAL, XmNeditable, False, XmNshowValue, False,
                                                XmNminimum, 0, XmNmaximum, 2, nullptr);
    tool->backupToggle = XtVaCreateManagedWidget("Make backup copy", xmToggleButtonWidgetClass, form, XmNset, True,
                                                 XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                                                 progressFrame, XmNleftAttachment, XmATTACH_FORM, nullptr);
    Widget listFrame = XtVaCreateManagedWidget("listFrame", xmFrameWidgetClass, form, XmNtopAttachment,
                                               XmATTACH_WIDGET, XmNtopWidget, tool->replaceMessage,
                                               XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                               XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                                               tool->backupToggle, nullptr);
    Arg args[16];
    Cardinal n = 0;
    XtSetArg(args[n], XmNtitleString, "File Name|Permissions|In Project|Check-Out|Check-In|Interactive|Path"); n++;
    XtSetArg(args[n], XmNvisualMode, XmTABLE_LIST); n++;
    XtSetArg(args[n], XmNdelimeter, '|'); n++;
    XtSetArg(args[n], XmNnumColumns, 7); n++;
    XtSetArg(args[n], XmNshowGrid, True); n++;
    XtSetArg(args[n], XmNcanSlam, False); n++;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(args[n], XmNvisibleLines, 10); n++;
    XtSetArg(args[n], XmNsortColumn, 1); n++;
    XtSetArg(args[n], XmNselectionPolicy, XmMULTIPLE_SELECT); n++;
    XtSetArg(args[n], XmNtraversalOn, True); n++;
    tool->replaceList = XmCreateScrolledTreeList(listFrame, const_cast<char *>("replaceList"), args, n);
    XtManageChild(tool->replaceList);
    XtAddCallback(tool->replaceList, XmNactivateCallback, cellClicked, tool);
    XtManageChild(form);
}

void limitReached(XtPointer closure, XtIntervalId *)
{
    *static_cast<bool *>(closure) = true;
}

std::string limitText(long ms)
{
    if (ms % 1000)
        return std::to_string(ms) + " ms";
    return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// Runs tool->childArgs (sed over one file) until it ends, the replace run
// is stopped (*STOPPED) or the file's time limit passes (*LATE); a child
// that did not end by itself is ended. Its exit status, or -1.
int runSed(GrepTool *tool, bool *stopped, bool *late)
{
    if (!GrepStartChild(tool))
        return -1;
    GrepChild *child = &tool->children.back();
    XtAppContext app = XtWidgetToApplicationContext(tool->shell);
    XtIntervalId timer = 0;
    if (tool->replaceLimitMs > 0)
        timer = XtAppAddTimeOut(app, static_cast<unsigned long>(tool->replaceLimitMs), limitReached, late);
    tool->nesting++;
    for (;;) {
        if (tool->children.empty() || &tool->children.front() != child)
            break;          // ended by Stop or Close
        if (child->outputEnded || *late || !GrepAlive(tool))
            break;
        if (tool->replaceStop) {
            *stopped = true;
            break;
        }
        XtAppProcessEvent(app, XtIMAll);
    }
    tool->nesting--;
    if (timer && !*late)
        XtRemoveTimeOut(timer);
    if (tool->children.empty() || &tool->children.front() != child) {
        *stopped = true;
        return -1;
    }
    if (tool->replaceStop)
        *stopped = true;
    return GrepFinishChild(tool);
}

void showProblems(GrepTool *tool)
{
    if (tool->problems.empty())
        return;
    std::string text = "The following " + std::to_string(tool->problems.size()) + " files can't be replaced:\n";
    for (const std::string &p : tool->problems) {
        std::string line = p;
        size_t bar = line.find('|');
        if (bar != std::string::npos)
            line = GrepShownName(line.substr(0, bar)) + ": " + line.substr(bar + 1);
        text += line + "\n";
    }
    Widget parent = !tool->rows.empty() && tool->replaceShell ? tool->replaceShell : tool->shell;
    condit(parent, "Warning", 2, text.c_str(), "Close\0", 1, 1, -1);
}

// Word constituents as the search's Match Words wrapper has them.
const char kNotWordLine[] = "[^0-9A-Za-z_\\n]";

// PATTERN for an s command or an address delimited by '/': a '/' not yet
// escaped gets its backslash; all else reaches sed as typed.
std::string delimited(const char *pattern)
{
    std::string out;
    bool escaped = false;
    for (const char *p = pattern; *p; p++) {
        if (*p == '/' && !escaped)
            out += '\\';
        escaped = *p == '\\' && !escaped;
        out += *p;
    }
    return out;
}

// REPLACEMENT as the right side of an s command. Typed text goes in as it
// is; as a pattern it keeps sed's "&" and "\N", moved to the groups of
// PATTERN when AMPERSAND (1..9) is the group holding the hit and SHIFT the
// groups before the user's (a group beyond 9 gives nothing).
std::string rightSide(const char *replacement, bool asPattern, int ampersand, int shift)
{
    std::string out;
    for (const char *p = replacement; *p; p++) {
        if (*p == '\n') {
            out += "\\\n";
        } else if (!asPattern) {
            if (*p == '\\' || *p == '&' || *p == '/')
                out += '\\';
            out += *p;
        } else if (*p == '&' && ampersand) {
            out += "\\" + std::to_string(ampersand);
        } else if (*p == '\\' && p[1] >= '1' && p[1] <= '9') {
            int group = p[1] - '0' + shift;
            if (group <= 9)
                out += "\\" + std::to_string(group);
            p++;
        } else if (*p == '\\' && p[1]) {
            if (p[1] == '\n')
                out += '\\';
            else
                out += *p;
            out += *++p;
        } else {
            if (*p == '/')
                out += '\\';
            out += *p;
        }
    }
    return out;
}

// Groups "\(" that a basic regular expression opens (bracket expressions
// passed over).
int groupCount(const char *pattern)
{
    int groups = 0;
    for (const char *p = pattern; *p; p++) {
        if (*p == '\\' && p[1]) {
            groups += p[1] == '(';
            p++;
        } else if (*p == '[') {
            const char *q = p + 1;
            if (*q == '^')
                q++;
            if (*q == ']')
                q++;
            while (*q && *q != ']') {
                if (*q == '[' && (q[1] == ':' || q[1] == '=' || q[1] == '.')) {
                    const char *end = strstr(q + 2, q[1] == ':' ? ":]" : q[1] == '=' ? "=]" : ".]");
                    if (end)
                        q = end + 1;
                }
                q++;
            }
            if (!*q)
                break;
            p = q;
        }
    }
    return groups;
}

} // namespace

std::string GrepSedScript(const char *pattern, const char *replacement, unsigned flags)
{
    std::string pat = delimited(pattern);
    std::string caseRule = (flags & GREP_IGNORE_CASE) ? "I" : "";
    bool asPattern = flags & GREP_REPLACE_PATTERN;
    bool words = flags & GREP_MATCH_WORDS, exact = flags & GREP_EXACT_MATCH;
    // The search's own expression picks the lines; every other line goes
    // out as it came.
    std::string wrapped = delimited(GrepWrapPattern(pattern, flags & (GREP_MATCH_WORDS | GREP_EXACT_MATCH)).c_str());
    if (!words && !exact)
        return "s/" + pat + "/" + rightSide(replacement, asPattern, 0, 0) + "/g" + caseRule;
    if (!words)
        return "s/" + wrapped + "/" + rightSide(replacement, asPattern, 1, 1) + "/" + caseRule;
    if (exact)
        return "s/" + wrapped + "/\\1" + rightSide(replacement, asPattern, 2, 2) + "/" + caseRule;

    // Whole words: a hit is a match of the pattern that no word constituent
    // touches on either side, taken leftmost and longest and then again
    // after its end, as the search and grep -o -w find them. sed has no
    // look-behind, so each line is walked: the pattern space holds a
    // newline and the rest of the line at its start, or two newlines, the
    // character before the rest and the rest; the hold space gathers what
    // was walked over, each hit between "\nA" and "\nB", and the hits are
    // replaced when the line is done. (A '^' of the pattern holds after a
    // newline only, so at the line's start only.)
    // (the character after the hit is put back: its group comes after the
    // pattern's own; sed counts to 9)
    int after = 3 + groupCount(pattern);
    if (after > 9)
        return "";
    std::string hit = std::string("\\(") + pat + "\\)\\(" + kNotWordLine + "\\|\\n\\)/\\1\\nA\\2\\nB\\" +
                      std::to_string(after) + "/M" + caseRule + "\n";
    std::string s;
    s += "/" + wrapped + "/" + caseRule + "!b\n";
    s += "x\nz\nx\n";
    s += "s/.*/\\n&\\n/\n";
    s += "tr\n:r\n";   // (a branch taken clears what t looks at)
    s += std::string("s/\\(^\\n\\|") + kNotWordLine + "\\)" + hit;
    s += "bm\n";
    s += ":a\n";
    s += std::string("s/\\(") + kNotWordLine + "\\)" + hit;
    s += ":m\n";
    s += "Td\n";
    // An empty match is no hit (the search shows none): the character
    // after it is walked over, so that the next hit starts further on.
    s += "/\\nA\\nB\\n$/{\ns//\\n/\nbd\n}\n";
    s += "s/\\nA\\nB\\(.\\)/\\1\\nA\\nB/\n";
    // What was walked over, up to the hit's end, goes to the hold space.
    s += "H\nx\n";
    s += "s/\\(\\nB\\)[^\\n]*\\n$/\\1/\n";
    s += "s/\\n\\(\\n\\n.\\|\\n\\)\\([^\\n]*\\nA[^\\n]*\\nB\\)$/\\2/\n";
    s += "x\n";
    s += "tq\n:q\n";
    // The rest starts after the hit, behind the character before it.
    s += "s/^.*\\([^\\n]\\)\\nA\\nB/\\n\\n\\1/\n";
    s += "ta\n";
    s += "s/^.*\\([^\\n]\\)\\nB/\\n\\n\\1/\n";
    s += "ta\n";
    // The line is walked: what was gathered and the rest, the hits
    // replaced.
    s += ":d\n";
    s += "s/\\n$//\n";
    s += "H\nx\n";
    s += "s/\\n\\(\\n\\n.\\|\\n\\)\\([^\\n]*\\)$/\\2/\n";
    s += "s/\\nA\\nB//g\n";
    if (asPattern) {
        s += "s/\\nA\\(" + pat + "\\)\\nB/" + rightSide(replacement, true, 1, 1) + "/g" + caseRule + "\n";
        s += "s/\\nA\\([^\\n]*\\)\\nB/\\1/g";
    } else {
        s += "s/\\nA[^\\n]*\\nB/" + rightSide(replacement, false, 0, 0) + "/g";
    }
    return s;
}

int GrepSedFile(GrepTool *tool, const char *sed, const char *expression, const char *file, bool backup,
                std::string *why)
{
    char real[PATH_MAX];
    struct stat st;
    if (!realpath(file, real) || stat(real, &st) != 0) {
        *why = strerror(errno);
        return 0;
    }
    // Write permission by the mode bits too, so that a read-only file stays
    // read-only also for the superuser.
    if (!(st.st_mode & 0222) || access(real, W_OK) != 0) {
        *why = strerror(EACCES);
        return 0;
    }
    if (backup) {
        std::string copy = std::string(file) + ".bak";
        if (XjtCopyFile(file, copy.c_str()) != 0) {
            *why = strerror(errno);
            return 0;
        }
    }
    std::string target = real;
    std::string dir = target.substr(0, target.rfind('/'));
    std::string base = target.substr(target.rfind('/') + 1);
    std::string tmpl = (dir.empty() ? "" : dir) + "/." + base + ".replace.XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        *why = strerror(errno);
        return 0;
    }
    fchmod(fd, st.st_mode & 07777);
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Another owner cannot be given by this user: the file becomes ours.
    }
    close(fd);
    std::string command =
        quoted(sed) + " -e " + quoted(expression) + " < " + quoted(target) + " > " + quoted(tmpl);
    std::vector<std::string> saved = tool->childArgs;
    tool->childArgs = {"/bin/sh", "-c", command};
    bool stopped = false, late = false;
    int status = runSed(tool, &stopped, &late);
    tool->childArgs = saved;
    if (status != 0) {
        unlink(tmpl.c_str());
        if (stopped)
            *why = "stopped";
        else if (late)
            *why = "sed did not finish within " + limitText(tool->replaceLimitMs);
        else
            *why = status < 0 ? std::string("sed did not finish")
                              : "sed failed (exit status " + std::to_string(status) + ")";
        return 0;
    }
    if (rename(tmpl.c_str(), target.c_str()) != 0) {
        *why = strerror(errno);
        unlink(tmpl.c_str());
        return 0;
    }
    return 1;
}

void GrepLabelFile(GrepTool *tool, const std::string &path, const std::string &suffix)
{
    auto it = tool->fileItems.find(path);
    if (it == tool->fileItems.end() || !GrepAlive(tool))
        return;
    std::string label = XmPrjTreeGetNameItem(tool->tree, it->second);
    size_t close = label.rfind(')');
    if (close != std::string::npos)
        label.erase(close + 1);
    XmPrjTreeRenameItem(tool->tree, it->second, (label + suffix).c_str(), nullptr);
}

void GrepFillReplaceList(GrepTool *tool)
{
    tool->rows.clear();
    tool->problems.clear();
    if (tool->replaceList)
        XmPrjTreeDeleteAllItems(tool->replaceList);
    ProjectWindow *window = tool->window && PrjCheckWindowRecord(tool->window, False) ? tool->window : nullptr;
    for (const std::string &path : tool->names) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            tool->problems.push_back(path + "|" + strerror(errno));
            continue;
        }
        GrepReplaceRow row{};
        size_t slash = path.rfind('/');
        row.name = slash == std::string::npos ? path : path.substr(slash + 1);
        row.directory = slash == std::string::npos ? "" : path.substr(0, slash);
        if (window) {
            if (window->model)
                PdbShowPathInTree(window->model, path.c_str());
            row.node = PrjFindNodeByPath(path.c_str(), window);
        }
        // A file open in the editor server with unsaved changes, a node's
        // or any other, is replaced there.
        int changed = 0;
        bool openChanged = GetEditorOfFile(path.c_str(), &changed) && changed;
        if (row.node) {
            char working[PRJ_PATH_MAX];
            if (window->model && PdbUsesWorkingDir(window->model) && PrjNodeWorkingPath(working, row.node) &&
                strcmp(working, path.c_str()) && access(working, W_OK) == 0 && row.node->path &&
                !strcmp(row.node->path, path.c_str())) {
                tool->problems.push_back(path + "|already reserved");
                continue;
            }
            row.inProject = true;
            if ((PrjNodeGetEditorFlags(row.node) & 0x10) || openChanged) {
                row.interactive = true;
            } else if (NodeRcInfo *info = PrjNodeGetRcInfo(row.node)) {
                if (!(info->status & (PRJ_RC_LOCKED | PRJ_RC_EDITED)))
                    row.checkOut = row.checkIn = true;
            }
        }
        if (!row.node)
            row.interactive = openChanged;
        if (tool->replaceList)
            row.item = XmPrjTreeAddItem(tool->replaceList, nullptr, rowLabel(row, st).c_str(), nullptr, nullptr,
                                        XmSLAM_NONE, nullptr, nullptr, nullptr);
        tool->rows.push_back(row);
    }
    if (tool->replaceList) {
        XmPrjTreeSortItems(tool->replaceList, False);
        if (!tool->rows.empty() && tool->rows[0].item)
            XmPrjTreeSetItem(tool->replaceList, XmPrjTreeGetFirstNode(tool->replaceList), False);
    }
}

void GrepSetReplaceCell(GrepTool *tool, size_t row, int column, bool on)
{
    if (row >= tool->rows.size())
        return;
    GrepReplaceRow &r = tool->rows[row];
    (column == 4 ? r.checkOut : column == 5 ? r.checkIn : r.interactive) = on;
    if (tool->replaceList && r.item)
        XmPrjTreeSetColumnLabel(tool->replaceList, r.item, column, on ? "Yes" : "No");
}

int GrepInteractiveReplace(GrepTool *tool, NodeItem *node, const char *path, bool first)
{
    ProjectWindow *window = tool->window;
    if (!window || !PrjCheckWindowRecord(window, False))
        return 0;
    // (the editor that has the file open, whoever opened it)
    int editor = GetEditorOfFile(path, nullptr);
    if (!editor && node) {
        editor = PrjNodeGetEditor(node);
        if (!editor) {
            PrjEditNode(tool->shell, node);
            editor = PrjNodeGetEditor(node);
        }
    } else if (!editor) {
        editor = PrjEditFile(window, path);
    }
    if (!editor)
        return 0;
    tool->editor = editor;
    auto it = tool->fileItems.find(path);
    if (it == tool->fileItems.end())
        return 1;
    std::string message = std::string("Replace \"") + tool->pattern + "\" with \"" + tool->replacement + "\".";
    t_node *file = it->second;
    for (t_node *line = file->first_child; line; line = line->next_sibling) {
        int number = static_cast<int>(reinterpret_cast<long>(XmPrjTreeGetClientData(tool->tree, line)));
        ChangeEditorState(editor, "bookmark", number, message.c_str(), (char *)nullptr);
    }
    if (file->first_child)
        ChangeEditorState(editor, "line",
                          static_cast<int>(reinterpret_cast<long>(
                              XmPrjTreeGetClientData(tool->tree, file->first_child))),
                          (char *)nullptr);
    if (first)
        ChangeEditorState(editor, "up", (char *)nullptr);
    int mode = 4 | ((tool->flags & GREP_IGNORE_CASE) ? 2 : 0) | ((tool->flags & GREP_MATCH_WORDS) ? 1 : 0);
    ChangeEditorState(editor, "replace", mode, tool->pattern, tool->replacement, (char *)nullptr);
    return 1;
}

void GrepReplaceRun(GrepTool *tool)
{
    std::string sed = GrepGnuTool("sed");
    std::string expression = GrepSedScript(tool->pattern, tool->replacement, tool->flags);
    tool->backup = tool->backupToggle ? XmToggleButtonGetState(tool->backupToggle) : 1;
    tool->replacing = true;
    tool->replaceStop = false;
    if (GrepAlive(tool))
        XtSetSensitive(tool->stop, True);
    tool->firstInteractive = 1;
    int total = static_cast<int>(tool->rows.size());
    int progress = 1;
    if (tool->progressBar)
        XtVaSetValues(tool->progressBar, XmNminimum, 1, XmNmaximum, total + 1, XmNvalue, 1, nullptr);
    ProjectWindow *window = tool->window && PrjCheckWindowRecord(tool->window, False) ? tool->window : nullptr;
    if (window)
        window->loading |= 2;
    auto handle = [&](GrepReplaceRow &row, NodeItem *node) {
        std::string path = rowPath(row);
        if (tool->replaceStop || !GrepAlive(tool)) {
            // Stopped: the files not reached stay as they are.
        } else if (row.interactive) {
            if (GrepInteractiveReplace(tool, node, path.c_str(), tool->firstInteractive)) {
                tool->firstInteractive = 0;
                GrepLabelFile(tool, path, " - in interactive replacing");
            }
        } else {
            char working[PRJ_PATH_MAX];
            std::string file = node && PrjNodeWorkingPath(working, node) ? std::string(working) : path;
            std::string why;
            if (GrepSedFile(tool, sed.c_str(), expression.c_str(), file.c_str(), tool->backup, &why))
                GrepLabelFile(tool, path, " - replaced");
            else
                GrepLabelFile(tool, path, " - not replaced: " + why);
        }
        progress = std::min(progress + 1, total + 1);
        if (tool->progressBar)
            XtVaSetValues(tool->progressBar, XmNvalue, progress, nullptr);
    };
    std::vector<NodeItem *> checkOut;
    for (GrepReplaceRow &row : tool->rows)
        if (row.node && row.checkIn)
            checkOut.push_back(row.node);
    if (!checkOut.empty())
        RcCheckOutNodes(checkOut.data(), static_cast<int>(checkOut.size()));
    tool->checkIn.clear();
    for (GrepReplaceRow &row : tool->rows) {
        if (!(row.node && row.checkIn))
            continue;
        if (row.checkOut && std::find(tool->checkIn.begin(), tool->checkIn.end(), row.node) == tool->checkIn.end())
            tool->checkIn.push_back(row.node);
        handle(row, row.node);
    }
    for (GrepReplaceRow &row : tool->rows)
        if (!(row.node && row.checkIn))
            handle(row, row.interactive ? row.node : nullptr);
    if (window) {
        window->loading &= ~2;
        if (window->originator)
            EditorSetOriginatorFlags(window->originator, 4);
    }
    tool->replaceRan = true;
    tool->replacing = false;
    if (GrepAlive(tool)) {
        XtSetSensitive(tool->replace, False);
        XtSetSensitive(tool->stop, False);
        // (the dialog stays up with its Done button; the run is over)
        GrepSetStatus(tool, "Ready");
    }
}

void GrepReplaceDialog(GrepTool *tool)
{
    GrepBusy(tool, true);
    std::string message = std::string("Replace \"") + tool->pattern + "\" with \"" + tool->replacement + "\".";
    if (!tool->replaceShell)
        buildDialog(tool);
    XmTextFieldSetString(tool->replaceMessage, const_cast<char *>(message.c_str()));
    GrepFillReplaceList(tool);
    showProblems(tool);
    GrepBusy(tool, false);
    if (tool->rows.empty())
        return;
    XmString ok = XmStringCreateLocalized(const_cast<char *>("OK"));
    XtVaSetValues(tool->replaceOk, XmNlabelString, ok, nullptr);
    XmStringFree(ok);
    XtSetSensitive(tool->replaceRemove, True);
    tool->replaceRan = false;
    XtManageChild(XtNameToWidget(tool->replaceShell, "replaceForm"));
    XtPopup(tool->replaceShell, XtGrabNone);
    XtAppContext app = XtWidgetToApplicationContext(tool->shell);
    GrepPrintForTests(tool, "end of replace dialog");
    tool->nesting++;
    for (;;) {
        tool->replaceAnswer = 0;
        while (!tool->replaceAnswer && GrepAlive(tool) && tool->replaceShell)
            XtAppProcessEvent(app, XtIMAll);
        if (tool->replaceAnswer <= 0 || !GrepAlive(tool) || !tool->replaceShell)
            break;
        if (tool->replaceAnswer == 2 || (tool->replaceAnswer == 1 && tool->replaceRan))
            break;
        if (tool->replaceAnswer == 3 && !tool->replaceRan) {
            t_node **selected = nullptr;
            int count = XmPrjTreeGetSelectedIdList(tool->replaceList, &selected);
            std::set<t_node *> gone(selected, selected + std::max(count, 0));
            XtFree(reinterpret_cast<char *>(selected));
            for (size_t i = tool->rows.size(); i-- > 0;)
                if (gone.count(tool->rows[i].item)) {
                    XmPrjTreeDeleteItem(tool->replaceList, tool->rows[i].item);
                    tool->rows.erase(tool->rows.begin() + static_cast<long>(i));
                }
            continue;
        }
        if (tool->replaceAnswer == 1) {
            XtSetSensitive(tool->replaceRemove, False);
            GrepBusy(tool, true);
            GrepReplaceRun(tool);
            GrepBusy(tool, false);
            if (!GrepAlive(tool) || !tool->replaceShell)
                break;
            XmString done = XmStringCreateLocalized(const_cast<char *>("Done"));
            XtVaSetValues(tool->replaceOk, XmNlabelString, done, nullptr);
            XmStringFree(done);
            GrepPrintForTests(tool, "end of replace run");
        }
    }
    tool->nesting--;
    if (tool->replaceShell)
        XtPopdown(tool->replaceShell);
}

void GrepReplace(Widget, GrepTool *tool)
{
    if (!GrepAlive(tool))
        return;
    // (the pattern the results were searched with, blanks around it taken
    // off as the search did)
    char *pattern = tool->searchedPattern.empty() ? XmTextGetString(tool->patternField)
                                                  : XtNewString(tool->searchedPattern.c_str());
    char *replacement = XmTextFieldGetString(tool->replacementField);
    std::string sed = GrepGnuTool("sed");
    if (sed.empty() || access(sed.c_str(), X_OK) != 0) {
        XjtShowMessage(tool->shell, "Error", XJT_CONDIT_ERROR, "$(TARVEL)/gnutools/sed not found.");
        XtFree(pattern);
        XtFree(replacement);
        return;
    }
    // The hits are those the last search listed: its options, and the
    // replacement as typed unless it is marked as a pattern.
    unsigned flags = tool->flags & ~GREP_REPLACE_PATTERN;
    if (tool->replacePatternToggle && XmToggleButtonGetState(tool->replacePatternToggle))
        flags |= GREP_REPLACE_PATTERN;
    if (GrepSedScript(pattern, replacement, flags).empty()) {
        XjtShowMessage(tool->shell, "Error", XJT_CONDIT_ERROR, "Too many groups in the pattern to replace whole words.");
        XtFree(pattern);
        XtFree(replacement);
        return;
    }
    tool->flags = flags;
    XtFree(tool->pattern);
    XtFree(tool->replacement);
    tool->pattern = pattern;
    tool->replacement = replacement;
    GrepSetStatus(tool, "Replacing found lines matching a pattern");
    tool->flags |= GREP_RUNNING;
    GrepReplaceDialog(tool);
    if (!GrepAlive(tool))
        return;
    GrepSetStatus(tool, "Ready");
    tool->flags &= ~GREP_RUNNING;
}

void GrepCheckInReplaced(GrepTool *tool)
{
    if (tool->checkIn.empty())
        return;
    ProjectWindow *window = tool->window;
    if (window && PrjCheckWindowRecord(window, False)) {
        // The one message serves every file, without asking.
        char *saved = window->checkInMessage;
        int useForAll = window->rcUseForAll;
        window->rcUseForAll = 1;
        std::string message = std::string("Replace \"") + (tool->pattern ? tool->pattern : "") + "\" with \"" +
                              (tool->replacement ? tool->replacement : "") + "\".";
        window->checkInMessage = XtNewString(message.c_str());
        RcCheckInNodes(tool->checkIn.data(), static_cast<int>(tool->checkIn.size()), True);
        XtFree(window->checkInMessage);
        window->checkInMessage = saved;
        window->rcUseForAll = useForAll;
    }
    tool->checkIn.clear();
}
