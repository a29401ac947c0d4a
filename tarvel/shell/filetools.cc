// The main window's file tools: editing any file in the editor server,
// running a program (log window, terminal emulator through our runner, or
// without a shell), the shared modal file, program and directory
// selection with its geometry in the ini file, and files dropped on a
// selection desk (copied, moved or linked).
#include <Xm/DialogS.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/ini.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "filetools.h"
#include "itemviews/PrjTree.h"
#include "log.h"
#include "prjdialogs.h"
#include "prjdiff.h"
#include "prjdlgutil.h"
#include "prjeditor.h"
#include "prjmanager.h"
#include "protocol/originator.h"
#include "shell.h"
#include "toolcnf.h"
#include "toolkit/desk.h"
#include "toolkit/help.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "widgets/FileSD.h"

// Each tool here ends in a call on another part of the program: the editor server, a child
// process, the log window, the diff view or plain file system calls. One selection desk is created
// on first use and kept; AppFileSelection shows it, runs a nested event loop until selectionDone
// sets selectionResult, and hands the path back through the caller's buffers. Menu procedures
// remember their last directory, pattern and command in static storage. The editor originator id
// is shared too: AppEditFile creates it on demand, and the closed callback sets it to 0 so that
// the next edit connects again.
int appEditorOriginator;

namespace {

// ------------------------------------------------------------ helpers

// WORD as the command-line splitter (and /bin/sh) reads it back.
std::string quoted(const std::string &word)
{
    // An empty pair of quotes stands in when XjtArgQuote returns null, so the word keeps its place
    // in the command line and later words do not move up by one.
    char *q = XjtArgQuote(word.c_str());
    std::string out = q ? q : "\"\"";
    XtFree(q);
    return out;
}

// An errno of 0 is turned into EIO, so a failure that left no error code is not reported to the
// user as a success.
std::string errorText(int error) { return strerror(error ? error : EIO); }

// Ties a child process to the life of a widget: when w is destroyed, the process gets SIGTERM. The
// pid travels inside the client data pointer itself, so there is nothing to allocate or free.
void killOnDestroy(Widget w, pid_t pid)
{
    // The test for a positive pid matters because kill() treats 0 and negative numbers as process
    // groups, so a failed start must not register a callback.
    if (w && pid > 0)
        XtAddCallback(w, XmNdestroyCallback, [](Widget, XtPointer p, XtPointer) { kill((pid_t)(long)p, SIGTERM); },
                      (XtPointer)(long)pid);
}

// ------------------------------------------------------------ editor

void originatorClosed(int, long, XtPointer) { appEditorOriginator = 0; }

} // namespace

// Runs when the originator goes away. Clearing the shared id is what makes AppEditFile build a new
// connection instead of using one that is gone.
void AppEditorOriginatorClosed(int id, long flag, XtPointer data) { originatorClosed(id, flag, data); }

// When set, this replaces the question dialog in AppAsk. Its return value is passed on unchanged,
// so it must return 1 for yes, as the callers compare with 1.
int (*appAskHook)(const char *question);

int AppAsk(Widget w, const char *question)
{
    if (appAskHook)
        return appAskHook(question);
    return XjtShowStdDialog(w, "Question", question, XJT_STD_QUESTION) == 1;
}

// Opens path in the editor and returns the editor's id, or 0 when nothing was opened. The steps go
// from cheap to costly: the path is checked or created first, then the originator is made if there
// is none, then the edit is requested. AppEditorCallback receives what the editor sends back
// later.
int AppEditFile(Widget w, const char *path)
{
    if (!path || !*path)
        return 0;
    struct stat st;
    if (stat(path, &st) != 0) {
        // Just a missing file leads to the offer to create it. Other errors, such as a directory
        // without search permission, are shown and end the call.
        if (errno != ENOENT) {
            AppShowMessage(w, APP_MSG_ERROR, ("Can't open\n^b`" + std::string(path) + "'^b:\n" + errorText(errno)).c_str());
            return 0;
        }
        std::string question = "File ^b`" + std::string(path) + "'^b does not exist.\nDo you wish to create it?";
        if (AppAsk(w, question.c_str()) != 1)
            return 0;
        // Append mode creates the file but does not truncate it, should another process have
        // written it between the stat and this line. fclose is reached only when fopen succeeded.
        FILE *f = fopen(path, "a");
        if (!f || fclose(f) != 0) {
            AppShowMessage(w, APP_MSG_ERROR,
                           ("Can't create\n^b`" + std::string(path) + "'^b:\n" + errorText(errno)).c_str());
            return 0;
        }
        // Fills st for the new file; the failed stat above left nothing usable in it, and the test
        // for a regular file below reads it.
        if (stat(path, &st) != 0)
            return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        AppShowMessage(w, APP_MSG_ERROR, "You can't edit non regular file");
        return 0;
    }
    // The connection is made at the first edit and shared by later ones. Both w and the top level
    // widget may be null here, in which case an empty display name or a null application context
    // is passed.
    if (!appEditorOriginator) {
        Display *dpy = w ? XtDisplay(w) : nullptr;
        appEditorOriginator = CreateEditorOriginator(
            xjtTopLevel ? XtWidgetToApplicationContext(xjtTopLevel) : nullptr, appUserName ? appUserName : "",
            dpy ? DisplayString(dpy) : "", "Tarvel-project_manager", appCrispMode, nullptr, AppEditorOriginatorClosed,
            nullptr, AppEnvironment());
    }
    if (!appEditorOriginator) {
        AppShowMessage(w, APP_MSG_ERROR, "Can't connect to Editor Server.\nCheck port number setting.");
        return 0;
    }
    if (w)
        AppSetBusySelection(w, True);
    AppFileType *type = AppFileTypeOfPath(path);
    int editor = MbufClientRequestEdit(appEditorOriginator, 1, appProjectsHome.c_str(), path, AppEditorCallback,
                                       nullptr, 0, nullptr, nullptr, type ? type->editAction : nullptr);
    if (!editor)
        return 0;
    EditorSetOriginatorFlags(appEditorOriginator, 4);
    char session[64];
    snprintf(session, sizeof session, "%d,%d", (int)getpid(), 0);
    ChangeEditorState(editor, "session", session, (char *)nullptr);
    // The print command is an allocated string owned by this function, so it is freed once the
    // editor state has been set. Without one the editor's print command is left alone.
    if (char *print = PrjGetPrintCommand()) {
        ChangeEditorState(editor, "print_command", print, (char *)nullptr);
        XtFree(print);
    }
    return editor;
}

// Handles the text messages an editor sends: "reopen", "open PATH [LINE]" and "error TEXT". Other
// texts are ignored. The message string belongs to this callback, which copies it and frees it
// before acting, so the early returns further down need no cleanup.
void AppEditorCallback(XtPointer, long flag, int editor, char *text)
{
    if (flag != EDIT_MESSAGE || !text)
        return;
    std::string message = text;
    free(text);
    Widget parent = xjtTopLevel;
    if (message == "reopen") {
        // Only the file the IDE opened in this editor.
        const char *name = GetNameByEditor(editor);
        if (!name)
            return;
        // The name is copied before the editor is reloaded, so the code does not depend on how
        // long the string from GetNameByEditor stays valid.
        std::string file = name;
        struct stat st;
        // Write permission for the owner is added when it is lacking, with the other mode bits
        // kept: 0444 becomes 0644. A file that already has it is not touched by chmod.
        if (stat(file.c_str(), &st) != 0 ||
            (!(st.st_mode & S_IWUSR) && chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)) {
            AppShowMessage(parent, APP_MSG_ERROR,
                           ("Can't change permissions\n^b`" + file + "'^b:\n" + errorText(errno)).c_str());
            return;
        }
        ReloadEditor(editor, appProjectsHome.c_str(), file.c_str(), AppEditorCallback, nullptr, 0, nullptr);
    } else if (message.compare(0, 5, "open ") == 0) {
        std::string rest = message.substr(5);
        std::string path = rest, line;
        size_t blank = rest.find_last_of(' ');
        if (blank != std::string::npos && blank + 1 < rest.size() &&
            rest.find_first_not_of("0123456789", blank + 1) == std::string::npos) {
            path = rest.substr(0, blank);
            line = rest.substr(blank + 1);
        }
        if (path.empty())
            return;
        int opened = AppEditFile(parent, path.c_str());
        // The line is set only when the edit succeeded, since 0 is not an editor id. The bookmark
        // is given the same line number together with the path.
        if (opened && !line.empty()) {
            int number = atoi(line.c_str());
            ChangeEditorState(opened, "line", number, (char *)nullptr);
            ChangeEditorState(opened, "bookmark", number, path.c_str(), (char *)nullptr);
        }
    } else if (message.compare(0, 6, "error ") == 0) {
        XjtShowStdDialog(parent, "Editor Error", message.substr(6).c_str(), XJT_STD_ERROR);
    }
}

// ------------------------------------------------------------ terminal

std::string AppTerminalCommandLine(const char *command, const char *title, const char *argument)
{
    // The terminal option is put into the line unquoted, unlike the words after it, so a setting
    // such as "xterm -fn fixed" is split into the program and its options.
    std::string terminal = AppOptionText("-terminal");
    if (terminal.empty())
        terminal = "xterm";
    char *found = XjtFindPath("$(TARVEL)/tarvelloadpgm", nullptr);
    if (!found || access(found, X_OK) != 0)
        return "";
    // Every word is quoted for the command-line splitter: the terminal and
    // our runner get exactly the title, command and argument text given.
    return terminal + " -title " + quoted(std::string("Terminal: ") + (title ? title : "")) + " -e " +
           quoted(found) + " " + quoted(command ? command : "") + " " + quoted(argument ? argument : "");
}

int AppRunInTerminal(Widget w, const char *command, const char *title, const char *argument, char **environment)
{
    std::string line = AppTerminalCommandLine(command, title, argument);
    if (line.empty()) {
        AppShowMessage(w, APP_MSG_ERROR, "Can't execute script ^b`tarvelloadpgm'^b.");
        return 0;
    }
    int pid = AppRunProcess(w, line.c_str(), environment);
    // The terminal is terminated when w is destroyed, so the caller should pass a widget that
    // lives as long as the program may run. The Run a Program menu passes the top level widget for
    // this reason.
    killOnDestroy(w, pid);
    return 1;
}

// ------------------------------------------------------------ file selection

namespace {

// The desk and its kind are shared by the three selection modes. The kind is kept outside
// AppFileSelection because the icon procedure is called by the desk and has no other way to learn
// it.
Widget selectionDesk;
int selectionKind;
int selectionResult;   // 0 waiting, 1 OK, -1 Cancel
XjtIcon *programIcon;

const char *const programXpm[] = {
    "16 16 3 1", "  c None", ". c #000000", "x c #40a040",
    "                ", "  ............  ", "  .xxxxxxxxxx.  ", "  .x........x.  ",
    "  .x.      .x.  ", "  .x. .    .x.  ", "  .x. ..   .x.  ", "  .x. ...  .x.  ",
    "  .x. ..   .x.  ", "  .x. .    .x.  ", "  .x.      .x.  ", "  .x........x.  ",
    "  .xxxxxxxxxx.  ", "  ............  ", "     ......     ", "                ",
};

// Remembers the icon found for the last file suffix, because rows of a directory often share one.
// The representation is part of the key, as the small and the large icon of a type differ; -1
// matches no real representation, so the first call starts afresh.
struct IconCache {
    int representation = -1;
    std::string suffix;
    XjtIcon *icon = nullptr;
} iconCache;

// Drops one trailing slash but leaves "/" as it is, so that the root does not become an empty
// path. "/a/b/" and "/a/b" then compare as equal.
std::string withoutSlash(std::string s)
{
    if (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Serves the OK, cancel and destroy callbacks of the desk and tells them apart by the reason. It
// just records the answer; the loop in AppFileSelection sees it and does the rest. Xt passes no
// call data to destroy callbacks, so these fall through to the last part, where the widget's
// resources can still be read.
void selectionDone(Widget desk, XtPointer, XtPointer call)
{
    auto *cb = static_cast<XmAnyCallbackStruct *>(call);
    if (cb && cb->reason == XmCR_OK) {
        selectionResult = 1;
        return;
    }
    if (cb && (cb->reason == XmCR_CANCEL || cb->reason == XmCR_NO_MATCH)) {
        selectionResult = -1;
        return;
    }
    // Destroyed: the geometry goes into the ini file.
    AppStoreFileSelectionGeometry(desk);
    // Clearing the pointer lets the waiting loop notice that its desk is gone and makes the next
    // selection create a new one.
    selectionDesk = nullptr;
    selectionResult = -1;
}

void transferDone(Widget desk, XtPointer, XtPointer call)
{
    AppFileTransferDone(desk, nullptr, static_cast<XmFileSDTransferCallbackStruct *>(call));
}

} // namespace

// Writes the size, tree width, representation, column layout and sorting of the desk to the
// section that AppApplyFileSelectionGeometry reads. The key names and the sorting format must stay
// the same in both functions.
void AppStoreFileSelectionGeometry(Widget desk)
{
    Dimension width = 0, height = 0, treeWidth = 0;
    Widget tree = nullptr;
    unsigned char representation = XmFileSelectionDeskGetRepresentation(desk);
    char *layout = nullptr;
    int sortColumn = 1;
    unsigned char sortDirection = XmSORT_ASCENDING;
    XtVaGetValues(desk, XmNwidth, &width, XmNheight, &height, XmNdirectoryTree, &tree, XmNfullInfoLayoutString,
                  &layout, XmNsortColumn, &sortColumn, XmNsortDirection, &sortDirection, nullptr);
    // The width is that of the tree's parent, the pane, which is also the widget that gets the
    // width back when the geometry is applied.
    if (tree)
        XtVaGetValues(XtParent(tree), XmNwidth, &treeWidth, nullptr);
    // These strings own the text that the values vector points into, so they must live until
    // XjtWriteIni has returned. Ascending order on column 1 is written as "1,^".
    std::string w = std::to_string(width), h = std::to_string(height), t = std::to_string(treeWidth),
                r = std::to_string(representation), l = layout ? layout : "",
                sorting = std::to_string(sortColumn) + "," + (sortDirection == XmSORT_ASCENDING ? "^" : "v");
    std::vector<const char *> keys = {"width", "height"}, values = {w.c_str(), h.c_str()};
    // A desk without its tree pane keeps the width stored last.
    if (treeWidth) {
        keys.push_back("dir tree width");
        values.push_back(t.c_str());
    }
    for (auto [key, value] : {std::pair{"representation", r.c_str()}, std::pair{"full info layout", l.c_str()},
                              std::pair{"full info sorting", sorting.c_str()}}) {
        keys.push_back(key);
        values.push_back(value);
    }
    XjtWriteIni(appIniPath.c_str(), "File Selection Geometry", keys.data(), values.data(), int(keys.size()));
}

// Starts from defaults derived from the screen, overrides them with what the ini file holds, and
// then sets tree width, dialog size and list resources. Keys that are missing keep their default,
// so a partly filled section is fine.
void AppApplyFileSelectionGeometry(Widget desk)
{
    Screen *screen = XtScreen(desk);
    int sw = WidthOfScreen(screen), sh = HeightOfScreen(screen);
    // Wide enough by default for a whole date and size beside the names.
    int width = std::min(80 * (sw / 100), 1000), height = 40 * (sh / 100), treeWidth = 15 * (sw / 100),
        representation = 3;
    std::string layout = "Name:0,%26;User:1,%7;Group:2,%7;Size:3,%9;Date:4,%22;Permissions:5,%17;Link to:6,%12";
    // Names from A to Z until the user sorts otherwise.
    int sortColumn = 1;
    unsigned char sortDirection = XmSORT_ASCENDING;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (XjtReadIni(appIniPath.c_str(), "File Selection Geometry", &keys, &values, &count)) {
        for (int i = 0; i < count; i++) {
            const char *k = keys[i], *v = values[i] ? values[i] : "";
            if (!strcasecmp(k, "width"))
                width = atoi(v);
            else if (!strcasecmp(k, "height"))
                height = atoi(v);
            else if (!strcasecmp(k, "dir tree width"))
                treeWidth = atoi(v);
            else if (!strcasecmp(k, "representation"))
                representation = atoi(v);
            else if (!strcasecmp(k, "full info layout") && *v)
                layout = v;
            else if (!strcasecmp(k, "full info sorting")) {
                // "column,^" ascending, "column,v" descending.
                char mark = 0;
                int column = 0;
                // Both parts must be present and valid, or the default sorting stays. "4,v" sorts
                // on column 4 descending; "0,^" and "4" are ignored.
                if (sscanf(v, "%d,%c", &column, &mark) == 2 && column > 0 && (mark == '^' || mark == 'v')) {
                    sortColumn = column;
                    sortDirection = mark == '^' ? XmSORT_ASCENDING : XmSORT_DISCENDING;
                }
            }
            // The keys and values, and the two arrays holding them, belong to the caller of
            // XjtReadIni. The layout was copied into a std::string above, so it outlives its
            // value.
            free(keys[i]);
            free(values[i]);
        }
        free(keys);
        free(values);
    }
    Widget tree = nullptr;
    XtVaGetValues(desk, XmNdirectoryTree, &tree, nullptr);
    if (tree && treeWidth > 0) {
        Widget pane = XtParent(tree);
        XtVaSetValues(desk, XmNconfigureSash, True, nullptr);
        // Equal minimum and maximum force the pane to the wanted width. The next call widens the
        // limits again; without it the user could not drag the sash.
        XtVaSetValues(pane, XmNpaneMinimum, treeWidth, XmNpaneMaximum, treeWidth, XmNwidth, treeWidth, nullptr);
        XtVaSetValues(pane, XmNpaneMinimum, 1, XmNpaneMaximum, 10000, nullptr);
    }
    // The size is set just when the desk sits in a dialog shell of its own. It is held between 1
    // and the screen size, so a width of 3000 stored on a larger display becomes 1920 on a screen
    // that wide, and an unreadable number, which atoi turns into 0, becomes 1.
    if (XtParent(desk) && XmIsDialogShell(XtParent(desk)))
        XtVaSetValues(desk, XmNwidth, std::max(1, std::min(width, sw)), XmNheight, std::max(1, std::min(height, sh)),
                      nullptr);
    XtVaSetValues(desk, XmNrepresentation, representation, XmNfullInfoLayoutString, layout.c_str(), XmNsortColumn,
                  sortColumn, XmNsortDirection, sortDirection, nullptr);
}

// Called by the desk to choose the icon of a row. It returns True with *icon set, or False when it
// has none to offer. Directory selection offers none, program selection marks executables, and
// file selection goes by the configured file types.
Boolean AppFileIconProc(Widget desk, struct stat *st, char *path, XjtIcon **icon)
{
    *icon = nullptr;
    int representation = XmFileSelectionDeskGetRepresentation(desk);
    // Switching between small and large icons empties the cache; otherwise the icon of the old
    // size would be handed out for the next matching suffix.
    if (representation != iconCache.representation) {
        iconCache = IconCache{};
        iconCache.representation = representation;
    }
    if (selectionKind == APP_SELECT_DIRECTORY)
        return False;
    if (selectionKind == APP_SELECT_PROGRAM) {
        // One execute bit, whether for owner, group or others, is enough. The icon is created at
        // the first such row and then shared by later ones.
        if (st && (st->st_mode & 0111)) {
            if (!programIcon)
                programIcon = XjtIconCreateFromData(desk, const_cast<char **>(programXpm));
            *icon = programIcon;
        } else {
            XtVaGetValues(desk, XmNtreeRegularIcon, icon, nullptr);
        }
        return *icon != nullptr;
    }
    std::string p = path ? path : "";
    // After "/p/a.c" the cached suffix is ".c", so "/p/b.c" gets the same icon without another
    // look through the file types. A cache entry without an icon is not used.
    if (iconCache.icon && p.size() > iconCache.suffix.size() &&
        p.compare(p.size() - iconCache.suffix.size(), iconCache.suffix.size(), iconCache.suffix) == 0) {
        *icon = iconCache.icon;
        return True;
    }
    size_t dot = p.find_last_of('.');
    // A path without a dot is stored whole. The lookup above asks for a path longer than the
    // suffix, so the same path does not match its own entry and is looked up again.
    iconCache.suffix = dot == std::string::npos ? p : p.substr(dot);
    iconCache.icon = nullptr;
    if (st && S_ISREG(st->st_mode)) {
        AppFileType *type = AppFileTypeOfPath(p.c_str());
        if (type)
            iconCache.icon = representation == 3 ? type->miniIcon : type->icon;
        if (!iconCache.icon && appConfig)
            iconCache.icon = representation == 3 ? appConfig->defaultMiniIcon : appConfig->defaultIcon;
    }
    *icon = iconCache.icon;
    return *icon != nullptr;
}

Widget AppFileSelectionDesk(void) { return selectionDesk; }

// Shows the shared desk and blocks until the user answers, returning 1 with the path in result, or
// 0. The buffers given for directory, pattern and result must hold APP_PATH_BUFFER bytes, since
// they are written as well as read; each may be null. Other events are processed meanwhile, so
// callbacks elsewhere in the program can run before this returns.
int AppFileSelection(Widget w, const char *title, int kind, const char *filters, char *directory, char *pattern,
                     char *result)
{
    Widget shell = XjtGetShell(w);
    // Set before the desk is created or updated, because filling its list calls AppFileIconProc,
    // which reads the kind.
    selectionKind = kind;
    bool made = false;
    if (selectionDesk) {
        char *current = nullptr;
        XtVaGetValues(selectionDesk, XmNdirectory, &current, nullptr);
        std::string given = withoutSlash(directory ? directory : ""), now = withoutSlash(current ? current : "");
        bool changed = false;
        struct stat st;
        // The desk moves only to an existing directory that differs from its present one, a
        // trailing slash aside. Otherwise it stays where the user last left it.
        if (!given.empty() && given != now && stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            XtVaSetValues(selectionDesk, XmNdirectory, given.c_str(), nullptr);
            changed = true;
        }
        XtVaSetValues(selectionDesk, XmNselectionDeskType, kind == APP_SELECT_DIRECTORY ? 1 : 2,
                      XmNselectionTextString, result ? result : "", nullptr);
        if (filters)
            XtVaSetValues(selectionDesk, XmNpatternsDescription, filters, nullptr);
        if (pattern && *pattern)
            XtVaSetValues(selectionDesk, XmNpattern, pattern, nullptr);
        // Reread the list when the directory stayed the same, as the kept desk may still show rows
        // from a selection of another kind.
        if (kind != APP_SELECT_FILE && !changed)
            XmFileSelectionDeskUpdate(selectionDesk, 1);
    } else {
        // At most 9 of the 12 slots are filled below: 2 fixed ones, 3 that depend on the arguments
        // and 4 more fixed ones. Keep the size in step when adding resources.
        Arg args[12];
        Cardinal n = 0;
        XtSetArg(args[n], XmNselectionDeskType, kind == APP_SELECT_DIRECTORY ? 1 : 2); n++;
        XtSetArg(args[n], XmNselectionTextString, result ? result : ""); n++;
        if (directory && *directory) {
            XtSetArg(args[n], XmNdirectory, directory); n++;
        }
        if (pattern && *pattern) {
            XtSetArg(args[n], XmNpattern, pattern); n++;
        }
        if (filters) {
            XtSetArg(args[n], XmNpatternsDescription, filters); n++;
        }
        XtSetArg(args[n], XmNuseBusyCursor, True); n++;
        XtSetArg(args[n], XmNgetIconProc, AppFileIconProc); n++;
        XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); n++;
        XtSetArg(args[n], XmNstyle, 0); n++;
        // The desk hangs on the main window and not on the caller's shell, so it is still there
        // for the next use after the calling dialog has been destroyed.
        Widget parent = appMainWindow ? appMainWindow : xjtTopLevel;
        selectionDesk = XmCreateFileSelectionDeskDialog(parent, (char *)"tarvelSelectFile", args, n);
        made = true;
        AppApplyFileSelectionGeometry(selectionDesk);
        XtAddCallback(selectionDesk, XmNdestroyCallback, selectionDone, nullptr);
        XtAddCallback(selectionDesk, XmNokCallback, selectionDone, nullptr);
        XtAddCallback(selectionDesk, XmNcancelCallback, selectionDone, nullptr);
        XtAddCallback(selectionDesk, XmNtransferDoneCallback, transferDone, nullptr);
        XtAddCallback(selectionDesk, XmNhelpCallback, XjtLoadHelp, nullptr);
    }
    Widget dialog = XtParent(selectionDesk);
    // The desk is shared, so its title and the window it stays above are set anew at each use.
    XtVaSetValues(dialog, XmNmappedWhenManaged, True, XmNtransientFor, shell, XmNtitle, title ? title : "", nullptr);
    XtManageChild(selectionDesk);
    Widget text = XtNameToWidget(selectionDesk, "*fsdSelectionText");
    if (text)
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    ForceUpdate(selectionDesk);
    // Help data keeps to realized widgets: the desk's own page, not its
    // parent's.
    if (made)
        XjtSetHelpData(selectionDesk, nullptr, "FileSelection", nullptr);
    if (made) {
        // As low as the rows above and below the lists allow, with a few
        // lines of the lists left.
        Widget lists = XtNameToWidget(selectionDesk, "*fsdFileListSW");
        Dimension height = 0, listHeight = 0;
        XtVaGetValues(dialog, XmNheight, &height, nullptr);
        if (lists)
            XtVaGetValues(lists, XmNheight, &listHeight, nullptr);
        // The dialog may shrink until 90 pixels of the lists remain. A dialog 500 high with lists
        // of 300 gives 500 - 300 + 90 = 290; lists already below 90 keep their height.
        int least = height - listHeight + std::min<int>(listHeight, 90);
        int minHeight = 0;
        XtVaGetValues(dialog, XmNminHeight, &minHeight, nullptr);
        if (least > minHeight)
            XtVaSetValues(dialog, XmNminHeight, least, nullptr);
    }

    // An answer left over from the previous use would end the loop at once, so it is cleared here.
    // The desk is remembered in a local variable because the destroy callback clears the shared
    // one.
    selectionResult = 0;
    Widget desk = selectionDesk;
    XtAppContext app = XtWidgetToApplicationContext(desk);
    while (!selectionResult && selectionDesk == desk)
        XtAppProcessEvent(app, XtIMAll);
    // The desk was destroyed while waiting. Its child widgets, the text field among them, must not
    // be used any more, so this returns before touching them and leaves the caller's buffers
    // unchanged.
    if (selectionDesk != desk)
        return 0;
    int answer = 0;
    if (selectionResult == 1) {
        char *typed = text ? XmTextGetString(text) : nullptr;
        std::string chosen = typed ? typed : "";
        XtFree(typed);
        std::vector<char> buf(chosen.begin(), chosen.end());
        // stpcvt works in place on a C string, so the text is copied to a buffer with at least one
        // extra byte, which resize fills with zeros as the terminator.
        buf.resize(std::max<size_t>(buf.size() + 1, XJT_PATH_MAX), '\0');
        // The name as typed or chosen, less the blanks around it.
        stpcvt(buf.data(), STP_TRIM);
        chosen = buf.data();
        // A name ending in a slash is a directory and is accepted only when one is wanted. For
        // files and programs the answer then stays 0, as it does for an empty text.
        if (!chosen.empty() && (kind == APP_SELECT_DIRECTORY || chosen.back() != '/')) {
            if (kind == APP_SELECT_DIRECTORY)
                chosen = withoutSlash(chosen);
            // A relative name is taken in the desk's directory.
            if (chosen[0] != '/') {
                char *current = nullptr;
                XtVaGetValues(selectionDesk, XmNdirectory, &current, nullptr);
                // With the desk in "/home/u/" and "src/a.c" typed, this gives "/home/u/src/a.c".
                chosen = withoutSlash(current ? current : "") + "/" + chosen;
            }
            if (result)
                snprintf(result, APP_PATH_BUFFER, "%s", chosen.c_str());
            answer = 1;
        }
    } else if (result) {
        result[0] = '\0';
    }
    // Directory and pattern are handed back after a cancel as well, so a caller that keeps its
    // buffers starts the next selection where the user stopped.
    char *current = nullptr, *currentPattern = nullptr;
    XtVaGetValues(selectionDesk, XmNdirectory, &current, XmNpattern, &currentPattern, nullptr);
    if (directory && current)
        snprintf(directory, APP_PATH_BUFFER - 1, "%.4094s", current);
    if (pattern && currentPattern)
        snprintf(pattern, APP_PATH_BUFFER - 1, "%.4094s", currentPattern);
    XtUnmanageChild(selectionDesk);
    return answer;
}

int AppSelectFile(Widget w, const char *title, const char *filters, char *directory, char *pattern, char *result)
{
    return AppFileSelection(w, title, APP_SELECT_FILE, filters, directory, pattern, result);
}

int AppSelectProgram(Widget w, const char *title, char *directory, char *pattern, char *result)
{
    return AppFileSelection(w, title, APP_SELECT_PROGRAM, "", directory, pattern, result);
}

// Uses the project path dialog and not the shared desk, so the title and the pattern have no
// effect. On cancel result is left as it was. The chosen path is an allocated string, freed here
// after copying.
int AppSelectDirectory(Widget w, const char *, const char *start, const char *, char *result)
{
    char *chosen = PrjSelectPathDialog(w, start);
    if (!chosen)
        return 0;
    snprintf(result, APP_PATH_BUFFER, "%s", chosen);
    XtFree(chosen);
    return 1;
}

// ------------------------------------------------------------ dropped files

namespace {

// The trailing slash goes first, so "/a/b/" gives "b" and not an empty name.
std::string baseName(const std::string &path)
{
    std::string p = withoutSlash(path);
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string separated(const std::string &messages) { return messages.empty() ? "" : "\n"; }

// Copies SOURCE (a file or a whole directory) to TARGET; the messages of
// what failed are appended to MESSAGES. True when all of it was copied.
bool copyEntry(const std::string &source, const std::string &target, std::string &messages)
{
    // lstat does not follow links, so a symbolic link is copied as a link below, and a link to a
    // directory is not descended into.
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) {
        messages += separated(messages) + "Can't stat\n^b`" + source + "'^b:\n" + errorText(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        // A directory that already exists is accepted, which merges the source into it.
        if (mkdir(target.c_str(), 0775) != 0 && errno != EEXIST) {
            messages += separated(messages) + "Can't create directory\n^b`" + target + "'^b:\n" + errorText(errno);
            return false;
        }
        bool ok = true;
        if (DIR *dir = opendir(source.c_str())) {
            while (struct dirent *e = readdir(dir)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                    continue;
                // The copy stands before "&& ok" on purpose: the other way round, the first
                // failure would keep the remaining entries from being copied.
                ok = copyEntry(source + "/" + e->d_name, target + "/" + e->d_name, messages) && ok;
            }
            closedir(dir);
        } else {
            messages += separated(messages) + "Can't stat\n^b`" + source + "'^b:\n" + errorText(errno);
            ok = false;
        }
        return ok;
    }
    if (S_ISLNK(st.st_mode)) {
        char link[XJT_PATH_MAX];
        // readlink adds no terminator, so one byte is held back for it. The link text is taken
        // over as it is, and a relative link therefore refers to the target's directory
        // afterwards.
        ssize_t n = readlink(source.c_str(), link, sizeof link - 1);
        if (n >= 0) {
            link[n] = '\0';
            if (symlink(link, target.c_str()) == 0)
                return true;
        }
    } else if (!S_ISREG(st.st_mode)) {
        // A socket, pipe or device would come out as an empty file.
        messages += separated(messages) + "Can't copy\n^b`" + source + "'^b\nto\n^b`" + target +
                    "'^b:\nNot a regular file";
        return false;
    } else if (XjtCopyFile(source.c_str(), target.c_str()) == 0) {
        return true;
    }
    messages += separated(messages) + "Can't copy\n^b`" + source + "'^b\nto\n^b`" + target + "'^b:\n" +
                errorText(errno);
    return false;
}

// Removes PATH with everything below it.
void removeEntry(const std::string &path)
{
    struct stat st;
    // As lstat reports a link itself, a link to a directory is unlinked and the directory it
    // points to keeps its contents. A real directory is emptied first because rmdir refuses one
    // with entries.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (DIR *dir = opendir(path.c_str())) {
            while (struct dirent *e = readdir(dir))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                    removeEntry(path + "/" + e->d_name);
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// The path with every link resolved, or the text as given when it cannot be.
std::string resolvedPath(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real ? real : path;
    free(real);
    return out;
}

// True when copying the directory SOURCE into DIRECTORY would copy it into
// itself: DIRECTORY is SOURCE or lies below it, links resolved.
bool copiesIntoItself(const std::string &source, const std::string &directory)
{
    struct stat st;
    if (lstat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::string from = resolvedPath(source), into = resolvedPath(directory);
    // The slash is part of the comparison so that only whole path components match: "/a/b"
    // contains "/a/b/c" but not "/a/bc".
    return into == from || into.compare(0, from.size() + 1, from + "/") == 0;
}

void showMessages(Widget w, const std::string &messages)
{
    if (!messages.empty())
        AppShowMessage(w, APP_MSG_ERROR, messages.c_str());
}

} // namespace

// Copies or moves the files into directory and returns how many succeeded. A failure does not stop
// the others; the messages are collected and shown together at the end. The directory and the
// names must not be null.
int AppCopyFiles(Widget w, const char *directory, char **files, int count, Boolean move)
{
    struct stat st;
    if (stat(directory, &st) != 0) {
        showMessages(w, "Can't stat\n^b`" + std::string(directory) + "'^b:\n" + errorText(errno));
        return 0;
    }
    if (!S_ISDIR(st.st_mode))
        return 0;
    std::string messages;
    int done = 0;
    for (int i = 0; i < count; i++) {
        std::string source = files[i], target = withoutSlash(directory) + "/" + baseName(source);
        // A file dropped on the directory it is already in is skipped without a message and is not
        // counted. In a move, going on would end in removing the source, which is the target
        // itself.
        if (withoutSlash(source) == target)
            continue;
        // Without this test the recursion would keep finding the directories it has just made
        // inside the source.
        if (copiesIntoItself(source, directory)) {
            messages += separated(messages) + "Can't " + (move ? "move" : "copy") + " directory\n^b`" + source +
                        "'^b\ninto itself:\n^b`" + withoutSlash(directory) + "'^b";
            continue;
        }
        // A move removes its source only once all of it was copied.
        if (copyEntry(source, target, messages)) {
            done++;
            if (move)
                removeEntry(source);
        }
        // Lets the windows redraw during a long copy by handling one event after a file. The
        // pending test comes first because XtAppProcessEvent waits when there is nothing to do.
        if (xjtTopLevel && XtAppPending(XtWidgetToApplicationContext(xjtTopLevel)))
            XtAppProcessEvent(XtWidgetToApplicationContext(xjtTopLevel), XtIMAll);
    }
    showMessages(w, messages);
    return done;
}

// Makes a link in directory for each file and returns how many were made. An existing entry of
// that name is not replaced: symlink fails and the reason is added to the messages.
int AppLinkFiles(Widget w, const char *directory, char **files, int count)
{
    std::string messages;
    int done = 0;
    for (int i = 0; i < count; i++) {
        std::string source = files[i], target = withoutSlash(directory) + "/" + baseName(source);
        if (symlink(source.c_str(), target.c_str()) == 0)
            done++;
        else
            messages += separated(messages) + "Can't create symbolic link\n^b`" + target + "'^b\nto\n^b`" +
                        source + "'^b:\n" + errorText(errno);
    }
    showMessages(w, messages);
    return done;
}

// Carries out a drop on the desk: the transfer data names the target directory, the files and the
// operation. The target may differ from the directory the desk shows, which is why the shown one
// is checked for changes separately.
void AppFileTransferDone(Widget desk, struct ProjectWindow *, XmFileSDTransferCallbackStruct *transfer)
{
    if (!transfer || !transfer->directory)
        return;
    char *current = nullptr;
    XtVaGetValues(desk, XmNdirectory, &current, nullptr);
    struct stat before;
    if (!current || stat(current, &before) != 0)
        return;
    AppProgress(True);
    const char *text = transfer->operation == XmDROP_MOVE   ? "Moving files ..."
                       : transfer->operation == XmDROP_COPY ? "Copying files ..."
                                                            : "Linking files ...";
    if (appMessageArea)
        XjtSetShortHelp(appMessageArea, text);
    if (transfer->operation == XmDROP_LINK)
        AppLinkFiles(desk, transfer->directory, transfer->names, transfer->count);
    else
        AppCopyFiles(desk, transfer->directory, transfer->names, transfer->count,
                     transfer->operation == XmDROP_MOVE);
    struct stat after;
    // Adding or removing entries changes a directory's modification time, so the list is reread
    // when the shown directory was affected. The short help and the progress display are put back
    // either way.
    if (stat(current, &after) == 0 && after.st_mtime != before.st_mtime)
        XmFileSelectionDeskUpdate(desk, 1);
    if (appMessageArea)
        XjtSetShortHelp(appMessageArea, appReadyText ? appReadyText : "Ready");
    AppProgress(False);
}

// ------------------------------------------------------------ menu procedures

namespace {

// Static storage starts out empty, which AppEditProc takes as the sign to begin in the projects'
// home. The sizes match what AppFileSelection may write.
char editDirectory[APP_PATH_BUFFER], editPattern[APP_PATH_BUFFER], editFile[APP_PATH_BUFFER];
char runCommandLine[APP_PATH_BUFFER];
int runMode = 1;
LogWindow *runLog;

// The log window is reused from run to run through runLog; once it is closed the pointer must be
// cleared, or the next run would be given a window that no longer exists.
void runLogClosed(LogWindow *, XtPointer, int) { runLog = nullptr; }

// The "Run a Program" dialog, kept from one run to the next: the command
// line (with a Browse button for the program) and the execution mode. True
// on OK.
Widget runDialog;

bool askRun(Widget parent)
{
    // The dialog works on copies, so a cancel leaves the remembered command line and mode as they
    // were.
    char command[APP_PATH_BUFFER];
    snprintf(command, sizeof command, "%s", runCommandLine);
    int mode = runMode;
    // The mode names are one string with a zero byte after each, and their order gives the numbers
    // AppRunCommandLine tests: 1 log window, 2 terminal, 3 without a shell.
    if (!PrjBrowseEntryDialog(parent, &runDialog, "Run a Program", nullptr, command, APP_PATH_BUFFER - 1,
                              PRJ_BROWSE_PROGRAM, "Use Tarvel Log Window\0Use terminal emulator\0Without a shell\0",
                              3, &mode))
        return false;
    runMode = mode;
    snprintf(runCommandLine, sizeof runCommandLine, "%s", command);
    return true;
}

} // namespace

void AppSplitProgramWord(const char *line, std::string *program, std::string *rest)
{
    // The first word as XjtCreateArgList reads it, so that every mode of
    // Run Process gives the program the same words.
    const char *p = line ? line : "";
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (blank(*p))
        p++;
    std::string word;
    while (*p && !blank(*p)) {
        // Outside quotes a backslash takes the next character literally, even a blank or a quote.
        // One at the very end of the line adds nothing.
        if (*p == '\\') {
            if (*++p)
                word += *p++;
        } else if (*p == '\'' || *p == '"') {
            char quote = *p++;
            // Backslashes escape inside both kinds of quotes here. A quote that is not closed runs
            // to the end of the line, and the test after the loop keeps p from stepping past the
            // terminator.
            for (; *p && *p != quote; p++) {
                if (*p == '\\' && p[1])
                    p++;
                word += *p;
            }
            if (*p)
                p++;
        } else {
            word += *p++;
        }
    }
    while (blank(*p))
        p++;
    *program = word;
    *rest = p;
}

// Starts a command in one of the three modes; numbers other than 2 and 3 use the log window. A
// line of blanks does nothing. In modes 2 and 3 the process ends with top.
void AppRunCommandLine(Widget top, const char *line, int mode)
{
    std::string command = line ? line : "";
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos)
        return;
    command.erase(0, start);
    if (mode == 2) {
        std::string program, rest;
        AppSplitProgramWord(command.c_str(), &program, &rest);
        // The program name also serves as the window title. The remaining arguments travel to the
        // runner as one quoted word.
        AppRunInTerminal(top, program.c_str(), program.c_str(), rest.c_str(), AppEnvironment());
    } else if (mode == 3) {
        killOnDestroy(top, AppRunProcess(top, command.c_str(), AppEnvironment()));
    } else {
        LogRunCommandStandalone(top, &runLog, command.c_str(), AppEnvironment(), nullptr, False);
        if (runLog)
            LogWindowSetCloseCallback(runLog, runLogClosed, nullptr);
    }
}

void AppEditProc(Widget w, XtPointer, XtPointer)
{
    Widget shell = XjtGetShell(w);
    if (!editDirectory[0])
        snprintf(editDirectory, sizeof editDirectory, "%s", appProjectsHome.c_str());
    if (AppSelectFile(shell, "Edit a File", appConfig ? appConfig->filterList : nullptr, editDirectory, editPattern,
                      editFile))
        AppEditFile(shell, editFile);
}

// Asks for two files in turn and compares them. Directory and pattern are shared by both questions
// and kept between calls, so the second selection opens where the first ended. A cancel or an
// unreadable file at either step ends the whole action.
void AppDiffToolProc(Widget w, XtPointer, XtPointer)
{
    static char directory[APP_PATH_BUFFER], pattern[APP_PATH_BUFFER];
    Widget shell = XjtGetShell(w);
    if (!directory[0])
        snprintf(directory, sizeof directory, "%s", appProjectsHome.c_str());
    char files[2][APP_PATH_BUFFER];
    static const char *const titles[2] = {"Difference Tool: First File", "Difference Tool: Second File"};
    for (int i = 0; i < 2; i++) {
        files[i][0] = '\0';
        if (!AppSelectFile(shell, titles[i], appConfig ? appConfig->filterList : nullptr, directory, pattern,
                           files[i]))
            return;
        struct stat st;
        if (stat(files[i], &st) != 0 || !S_ISREG(st.st_mode) || access(files[i], R_OK) != 0) {
            AppShowMessage(shell, APP_MSG_ERROR, ("Can't read the file\n^b`" + std::string(files[i]) + "'^b.").c_str());
            return;
        }
    }
    PrjDiffFiles(shell, files[0], files[1]);
}

void AppRunProc(Widget w, XtPointer, XtPointer)
{
    // The dialog belongs to the shell of the menu, but the command is run for the top level
    // widget, so closing a lesser window does not terminate the program started here.
    if (askRun(XjtGetShell(w)))
        AppRunCommandLine(xjtTopLevel, runCommandLine, runMode);
}
