// Every way into a project: resolving the path, the questions for missing
// and invalid project files, the lock at the varn server before the
// project opens, the File menu's project commands and its recent projects.
#include "prjmanager.h"

#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/ini.h"
#include "base/strpkg.h"
#include "toolkit/process.h"
#include "shell.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/winstate.h"
#include "varn.h"


namespace {

// Default close: destroying the shell runs the destroy callbacks that AppLockAndOpenProject added,
// and these give the lock back and mark the list entry closed.
Boolean closeShell(AppProjectWindow w)
{
    XtDestroyWidget(w);
    return True;
}

// Default save: reports success, so AppSaveProjectProc still enters the path among the recent
// projects.
Boolean saveNothing(AppProjectWindow) { return True; }

// An unrealized shell has no X window to map or withdraw, so the call is then ignored.
// Withdrawing, unlike a plain unmap, also tells the window manager to drop an iconified window.
void showShell(AppProjectWindow w, Boolean on)
{
    if (!XtIsRealized(w))
        return;
    if (on) {
        XMapRaised(XtDisplay(w), XtWindow(w));
    } else {
        XWithdrawWindow(XtDisplay(w), XtWindow(w), XScreenNumberOfScreen(XtScreen(w)));
    }
}

// The project's window went: its lock goes and its entry is closed.
void projectWindowGone(Widget, XtPointer path, XtPointer)
{
    // The path is the private copy made by AppLockAndOpenProject. It must not be freed here: the
    // callback registered after this one does that.
    VarnUnlockProject((const char *)path);
    AppProjectListUpdate(nullptr, (const char *)path, APP_PL_CLOSED, 0, 0, 0, 0);
}

void setBusy(Widget w, bool on)
{
    Widget shell = w;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    if (shell && XtIsRealized(shell)) {
        // None gives the window its parent's cursor again. The flush sends the change at once,
        // because the work that follows may not return to the event loop for a while.
        XDefineCursor(XtDisplay(shell), XtWindow(shell), on ? xjtWaitCursor : None);
        XFlush(XtDisplay(shell));
    }
}

} // namespace

// With no open procedure set, AppLockAndOpenProject gets no window and gives the lock back. The
// slot is also swapped for the length of one open by the import and create flows, which put the
// former procedure back.
AppProjectProcs appProjectProcs = {nullptr, closeShell, saveNothing, showShell, nullptr};

int AppShowMessageDialog(Widget w, const char *title, int icon, const char *text)
{
    return XjtShowMessage(w, title, icon, text);
}

namespace {

bool endsWithMak(const std::string &p)
{
    // The length test comes first because size() - 4 would wrap around for a shorter path.
    return p.size() >= 4 && p.compare(p.size() - 4, 4, ".mak") == 0;
}

} // namespace

std::string AppProjectFilePath(const char *path)
{
    std::string p = path ? path : "";
    // A bare name is taken under the projects home; one that begins with ".", "/" or "~" is kept
    // as given. Null counts as the empty name.
    if (p.empty() || (p[0] != '.' && p[0] != '/' && p[0] != '~'))
        p = appProjectsHome + "/" + p;
    // A plain makefile of any name (Makefile, GNUmakefile, build.mk) is
    // opened as it is, as an imported project.
    // Anything else that exists and has no N.mak beside it (a directory)
    // is kept too, so that the open says what is wrong with it.
    struct stat st;
    if (endsWithMak(p) || (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
        return p;
    // For "demo": if demo.mak exists the result is demo.mak, even beside a directory demo. With
    // the directory alone it stays demo, and with neither it becomes demo.mak, so that the error
    // names the project file.
    if (stat((p + ".mak").c_str(), &st) == 0 || stat(p.c_str(), &st) != 0)
        p += ".mak";
    return p;
}

AppProjectWindow AppOpenProjectPath(Widget w, const char *given, Boolean addToGroup)
{
    // Handles pending exposures first, so that a menu or dialog just closed does not leave a hole
    // in the windows during a long open.
    XmUpdateDisplay(w);
    std::string path = AppProjectFilePath(given);
    struct stat st;
    // Zero for a regular file, else an errno value for strerror below: stat's own error, EISDIR
    // for a directory, EINVAL for a device, socket or pipe.
    int err = stat(path.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (err) {
        // No new-project flow to offer: the open fails and says why.
        char text[4300];
        snprintf(text, sizeof text, "Can't load project ^b`%s'^b:\n%s", path.c_str(), strerror(err));
        AppShowMessageDialog(w, "Error", XJT_CONDIT_ERROR, text);
        return nullptr;
    }
    // An N.mak this short holds no project; a plain makefile may well be
    // that short and is never offered for removal.
    if (st.st_size <= 9 && endsWithMak(path)) {
        char text[4200];
        snprintf(text, sizeof text, "Project ^b`%s'^b is invalid.", path.c_str());
        // The labels are one string with a NUL after each, and the answer counts from 1 in their
        // order.
        int answer = condit(w, "Question", XJT_CONDIT_QUESTION, text, "Remove it\0Create new\0Cancel\0", 3, 1, 3);
        if (answer == 1 || answer == 2) {
            errno = 0;
            if (unlink(path.c_str()) != 0)
                XjtShowErrStrDialog(w, "Remove", "removing", path.c_str(), XJT_STD_ERROR);
            AppProjectListUpdate(nullptr, path.c_str(), APP_PL_REMOVE, 0, 0, 0, 0);
        }
        return nullptr;
    }
    return AppLockAndOpenProject(w, path.c_str(), addToGroup);
}

// The server decides every open, also of a project the list shows as this
// user's (the lock may be left by a program that ended): a lock whose
// holder is gone may be taken over after asking, one a running program
// holds is refused.
Boolean AppClaimProjectLock(Widget w, const char *path)
{
    if (VarnClaimLock(path) == 0)
        return True;
    // This call takes no path: it goes with the claim that just failed, so no other claim may come
    // between the two.
    if (VarnLockHolderGone()) {
        std::string question = std::string("Project ^b`") + path +
                               "'^b was locked by a program that is no longer running. Open it anyway?";
        // Any answer but 1 leaves the lock with its old holder. If the takeover itself then fails,
        // control drops to the general message at the end.
        if (condit(w, "Question", XJT_CONDIT_QUESTION, question.c_str(), nullptr, 0, 1, 1) != 1)
            return False;
        if (VarnTakeOverLock(path) == 0)
            return True;
    } else {
        // The claim is already refused here; the list merely selects the message. An entry shown
        // as locked gets the specific text, everything else the general one.
        for (int i = 0; i < VarnListCount(); i++) {
            const VarnProjectEntry *e = VarnListEntry(i);
            if (e && e->path && !strcmp(e->path, path) && !e->removed && e->locked) {
                condit(w, "Warning", XJT_CONDIT_WARNING, "You can't open locked project.", nullptr, 0, 1, 2);
                return False;
            }
        }
    }
    condit(w, "Warning", XJT_CONDIT_WARNING, "Can't lock project, sorry.", nullptr, 0, 1, 2);
    return False;
}

namespace {
// The project whose open is under way (its lock taken), "" when none.
std::string openingPath;
} // namespace

// While a project opens, its window does not yet have the callback that gives the lock back, so
// openingPath is what identifies the lock to release. Clearing it makes a second call do nothing.
void AppReleaseOpeningLock(void)
{
    if (!openingPath.empty())
        VarnUnlockProject(openingPath.c_str());
    openingPath.clear();
}

AppProjectWindow AppLockAndOpenProject(Widget w, const char *path, Boolean addToGroup)
{
    // This comes before the claim, so the group receives the path even when the lock is then
    // refused.
    if (addToGroup)
        AppGroupAddProject(path);
    // Nothing has been switched to the busy state yet, so a refusal can return without undoing
    // anything.
    if (!AppClaimProjectLock(w, path))
        return nullptr;
    setBusy(w, true);
    appProjectOpenGuard = False;
    XjtSetShortHelpSensitive(appMainWindow, False);
    // If opening A starts opening B, outer holds A while openingPath is B, and A is back in place
    // once B's open returns.
    std::string outer = openingPath; // an open may start another (a merge's)
    openingPath = path;
    AppProjectWindow window = appProjectProcs.open ? appProjectProcs.open(w, path) : nullptr;
    openingPath = outer;
    // This must come before any use of the window or of w: the busy state set above is left as it
    // is, since the widgets it belongs to no longer exist.
    if (XjtAppExitFlag)
        return nullptr; // the program quit while the project opened: its windows are gone
    if (window) {
        // The caller's path may be gone by the time the window closes, so the callbacks share a
        // copy. Xt runs them in the order they were added: the first uses the copy, the second
        // frees it.
        char *own = XtNewString(path);
        XtAddCallback(window, XmNdestroyCallback, projectWindowGone, own);
        XtAddCallback(window, XmNdestroyCallback, [](Widget, XtPointer p, XtPointer) { XtFree((char *)p); }, own);
        // A path the list already has is marked open; an unknown one is registered along with its
        // window.
        if (AppFindEntry(path))
            AppProjectListUpdate(window, path, APP_PL_OPEN, 2, 1, 1, 1);
        else
            AppProjectListUpdate(window, path, APP_PL_REGISTER, 2, 1, 1, 1);
    } else {
        // Nothing opened: the lock must not stay behind.
        VarnUnlockProject(path);
    }
    XjtSetShortHelpSensitive(appMainWindow, True);
    appProjectOpenGuard = True;
    setBusy(w, false);
    if (appMainWindow)
        XjtSetShortHelp(appMainWindow, appReadyText);
    return window;
}

// Returns -1 without a projects manager, 2 when the path is not listed, 1 for Retry, and 0 when
// the caller should stop, either cancelled or with the listed project opened instead. The
// new-project flow shows its dialog again on 1, ends on 0, and creates the project on the other
// values.
int AppCheckOpenProject(Widget w, const char *path, Boolean ask)
{
    if (!appProjectsManager)
        return -1;
    if (!AppFindEntry(path))
        return 2;
    if (ask) {
        char text[4200];
        snprintf(text, sizeof text, "\nThe project\n^b`%s'^b\nalready exists.\nYou can't open a second project of that name.", path);
        int answer = condit(w, "Open Project", XJT_CONDIT_WARNING, text, "Retry\0Open exists\0Cancel\0", 3, 1, 3);
        if (answer == 1)
            return 1;
        if (answer != 2)
            return 0;
    }
    // Reached by "Open exists", or directly when ask is false.
    AppProjectListUpdate(nullptr, path, APP_PL_OPEN, 0, 0, 0, 0);
    return 0;
}

// ---------------------------------------------------------------- File menu procedures

void AppOpenProjectProc(Widget w, XtPointer, XtPointer)
{
    if (ProjectEntry *e = AppMenuEntry(XtParent(w))) {
        // The path is copied because the update works on the list that owns the entry, and the
        // argument must stay valid throughout.
        AppProjectListUpdate(nullptr, std::string(e->path).c_str(), APP_PL_OPEN, 0, 0, 0, 0);
        return;
    }
    ProjectsManager *pm = appProjectsManager;
    if (!pm)
        return;
    // Nothing selected: the project files the list knows, to pick one.
    std::vector<std::string> paths;
    for (int i = 0; i < pm->entryCount; i++)
        if (pm->entries[i] && pm->entries[i]->path)
            paths.push_back(pm->entries[i]->path);
    Widget shell = appMainWindow ? appMainWindow : w;
    if (paths.empty()) {
        XjtShowStdDialog(shell, "Open Project",
                         "No project is selected, and the projects list is empty.\n"
                         "Make one with File > New Project... or File > Import Project...",
                         XJT_STD_INFORMATION);
        return;
    }
    // These pointers lead into the strings of paths, which must therefore stay unchanged until the
    // dialog returns.
    std::vector<char *> items;
    for (std::string &path : paths)
        items.push_back(path.data());
    // The choice counts from 1, so 2 means paths[1]; zero or less opens nothing.
    int chosen = XjtSelectItemDialog(shell, "Open Project", "Project file", items.data(), (int)items.size(), True);
    if (chosen > 0)
        AppProjectListUpdate(nullptr, paths[(size_t)chosen - 1].c_str(), APP_PL_OPEN, 0, 0, 0, 0);
}

void AppCloseProjectProc(Widget w, XtPointer, XtPointer)
{
    ProjectEntry *e = AppMenuEntry(XtParent(w));
    // A listed project that is not open has no window, and there is nothing to close.
    if (e && e->window && appProjectProcs.close)
        appProjectProcs.close(e->window);
}

void AppSaveProjectProc(Widget w, XtPointer, XtPointer)
{
    ProjectEntry *e = AppMenuEntry(XtParent(w));
    // The path enters the recent projects after a save that succeeded; a failed one leaves them as
    // they were.
    if (e && e->window && appProjectProcs.save && appProjectProcs.save(e->window))
        AppAddRecentProject(e->path);
}

// ---------------------------------------------------------------- recent projects

namespace {

Widget recentSeparator;
// In menu order, the latest first. Each button's widget name is its full path, so the names serve
// as the list of recent projects and no second list has to be kept in step.
std::vector<Widget> recentButtons;

// Finds the File menu as the first cascade of the menu bar that has a submenu, and keeps it in
// appFileMenu for later calls. Null while there is no main window or no usable menu bar.
Widget fileMenu()
{
    if (appFileMenu || !appMainWindow)
        return appFileMenu;
    Widget bar = nullptr;
    XtVaGetValues(appMainWindow, XmNmenuBar, &bar, nullptr);
    if (!bar || !XtIsComposite(bar))
        return nullptr;
    CompositeWidget c = (CompositeWidget)bar;
    for (Cardinal i = 0; i < c->composite.num_children && !appFileMenu; i++) {
        Widget sub = nullptr;
        if (XmIsCascadeButton(c->composite.children[i]))
            XtVaGetValues(c->composite.children[i], XmNsubMenuId, &sub, nullptr);
        appFileMenu = sub;
    }
    // Counted when the menu is found, before the functions below add their separator and buttons
    // to it.
    if (appFileMenu)
        appFileMenuCount = (int)((CompositeWidget)appFileMenu)->composite.num_children;
    return appFileMenu;
}

// The result is 0 to 9: 3 gives 3, 12 gives 9, and 0 gives 5 unless the flag is 1, in which case
// it gives 0. The ceiling of 9 keeps each button's number to one digit, which labelButton relies
// on for the mnemonic.
int recentLimit()
{
    long limit = AppOptionNumber("-sp");
    if (limit <= 0 && AppOptionFlag("-sp") != 1)
        limit = 5;
    return limit <= 8 ? (int)std::max(0L, limit) : 9;
}

void recentActivated(Widget w, XtPointer, XtPointer)
{
    // A copy, because opening or saving a project can rebuild the recent buttons and destroy this
    // one.
    std::string path = XtName(w);
    if (ProjectEntry *e = AppFindEntry(path.c_str())) {
        AppProjectListUpdate(nullptr, e->path, APP_PL_OPEN, 0, 0, 0, 0);
        return;
    }
    if (!AppOpenProjectPath(appMainWindow, path.c_str(), False)) {
        // Not from inside the button's own activation: the button goes.
        XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0,
                        [](XtPointer p, XtIntervalId *) {
                            // The timer owns this copy of the path and frees it after use.
                            AppRemoveRecentProject((const char *)p);
                            XtFree((char *)p);
                        },
                        XtNewString(path.c_str()));
    }
}

void labelButton(Widget b, int number)
{
    char label[4200];
    snprintf(label, sizeof label, "%d. %s", number, XtName(b));
    XmString s = XmStringCreateLocalized(label);
    // The mnemonic is the label's first character, the digit of the number: "3. /home/x/a.mak" is
    // chosen with 3.
    XtVaSetValues(b, XmNlabelString, s, XmNmnemonic, (KeySym)label[0], nullptr);
    XmStringFree(s);
}

// Creates the buttons for the distinct paths, up to the limit.
void createButtons(const std::vector<std::string> &paths)
{
    Widget menu = fileMenu();
    int limit = recentLimit();
    std::vector<std::string> made;
    for (const std::string &p : paths) {
        if ((int)made.size() >= limit)
            break;
        if (std::find(made.begin(), made.end(), p) != made.end())
            continue;
        std::string help = "Open project `" + p + "'.";
        XjtMenuItem item = {p.c_str(), &xmPushButtonWidgetClass, 0, nullptr, nullptr, help.c_str(), 0, 0,
                            recentActivated, nullptr, nullptr, nullptr, nullptr};
        Widget b = XjtCreateMenuItem(menu, &item);
        // A button that could not be made takes neither a place nor a number.
        if (!b)
            continue;
        made.push_back(p);
        recentButtons.push_back(b);
        labelButton(b, (int)made.size());
    }
}

std::vector<std::string> buttonPaths()
{
    std::vector<std::string> paths;
    for (Widget b : recentButtons)
        paths.push_back(XtName(b));
    return paths;
}

void writeSection()
{
    // The old section goes first; otherwise, when five entries shrink to four, the former key 5
    // would stay in the file.
    XjtDeleteIni(appIniPath.c_str(), "Projects", nullptr, nullptr);
    std::vector<std::string> keys, values;
    for (size_t i = 0; i < recentButtons.size(); i++) {
        keys.push_back(std::to_string(i + 1));
        values.push_back(XtName(recentButtons[i]));
    }
    // The pointers are taken once keys and values have stopped growing, since growth moves the
    // strings and would leave earlier pointers dangling.
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); i++) {
        k.push_back(keys[i].c_str());
        v.push_back(values[i].c_str());
    }
    if (!k.empty())
        XjtWriteIni(appIniPath.c_str(), "Projects", k.data(), v.data(), (int)k.size());
}

void addSeparator()
{
    if (!recentSeparator && fileMenu())
        recentSeparator = XtVaCreateManagedWidget("xjtSeparator", xmSeparatorWidgetClass, fileMenu(), nullptr);
}

} // namespace

void AppLoadRecentProjects(void)
{
    if (!fileMenu())
        return;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (!XjtReadIni(appIniPath.c_str(), "Projects", &keys, &values, &count))
        return;
    std::vector<std::string> paths;
    for (int i = 0; i < count; i++) {
        // Empty values are passed over, but each key and value is freed either way, and the two
        // arrays after the loop.
        if (values[i] && *values[i])
            paths.push_back(values[i]);
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
    if (paths.empty())
        return;
    addSeparator();
    // The section is not written back here, so entries dropped as duplicates or beyond the limit
    // stay in the file until the next change.
    createButtons(paths);
}

void AppAddRecentProject(const char *path)
{
    if (!fileMenu() || !path)
        return;
    // The new path goes in front, and createButtons drops its older occurrence. With a limit of 3,
    // adding c to a, b, c gives c, a, b; adding d gives d, a, b and the oldest falls off.
    std::vector<std::string> paths{path};
    if (!recentButtons.empty()) {
        // The names are read before the buttons are destroyed below.
        for (const std::string &p : buttonPaths())
            paths.push_back(p);
        for (Widget b : recentButtons)
            XtDestroyWidget(b);
        recentButtons.clear();
    } else {
        // The separator has to exist before the first button, because the menu shows its children
        // in the order they were created.
        addSeparator();
    }
    createButtons(paths);
    writeSection();
}

void AppRemoveRecentProject(const char *path)
{
    for (size_t i = 0; i < recentButtons.size(); i++) {
        if (strcmp(XtName(recentButtons[i]), path) != 0)
            continue;
        XtDestroyWidget(recentButtons[i]);
        // The paths are distinct, so one match is all there can be, and the loop ends before the
        // changed vector is indexed again.
        recentButtons.erase(recentButtons.begin() + (long)i);
        break;
    }
    // Closes the gap in the numbers and mnemonics: with the second of four removed, 3 and 4 become
    // 2 and 3.
    for (size_t i = 0; i < recentButtons.size(); i++)
        labelButton(recentButtons[i], (int)i + 1);
    writeSection();
    if (recentButtons.empty() && recentSeparator) {
        XtDestroyWidget(recentSeparator);
        // Reset so that addSeparator makes a new one for the next recent project.
        recentSeparator = nullptr;
    }
}

// ---------------------------------------------------------------- busy selection and started programs

namespace {

Widget shellOf(Widget w)
{
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

Atom busyAtom(Widget w) { return XInternAtom(XtDisplay(w), "_VARN_BUSY", False); }

// Refuses every conversion: the selection carries no data, and owning it is the whole signal.
Boolean convertNothing(Widget, Atom *, Atom *, Atom *, XtPointer *, unsigned long *, int *) { return False; }

void showBusy(Widget shell, bool on)
{
    if (XtIsRealized(shell)) {
        XDefineCursor(XtDisplay(shell), XtWindow(shell), on ? appBusyCursor : None);
        XFlush(XtDisplay(shell));
    }
}

// Xt calls this when another client takes the selection, which ends the busy cursor before the
// timer does.
void AppBusySelectionLost(Widget shell, Atom *) { showBusy(shell, false); }

// An id of 0 means that no timeout is pending.
struct BusyTimer {
    XtIntervalId id;
};

void busyTimerGone(Widget, XtPointer closure, XtPointer)
{
    BusyTimer *t = (BusyTimer *)closure;
    // A timeout left pending would fire with a shell that no longer exists.
    if (t->id)
        XtRemoveTimeOut(t->id);
    t->id = 0;
}

void AppBusySelectionTimeout(XtPointer closure, XtIntervalId *)
{
    Widget shell = (Widget)closure;
    if (shell->core.being_destroyed)
        return;
    // Taking the selection again makes the X server notify any other client that owned it in the
    // meantime.
    XtOwnSelection(shell, busyAtom(shell), XtLastTimestampProcessed(XtDisplay(shell)), convertNothing,
                   AppBusySelectionLost, nullptr);
    showBusy(shell, false);
}

} // namespace

void AppSetBusySelection(Widget w, Boolean on)
{
    if (!w || w->core.being_destroyed)
        return;
    Widget shell = shellOf(w);
    if (!shell || !XtIsRealized(shell))
        return;
    Atom atom = busyAtom(shell);
    if (!on) {
        XtDisownSelection(shell, atom, XtLastTimestampProcessed(XtDisplay(shell)));
        return;
    }
    Time now = XtLastTimestampProcessed(XtDisplay(shell));
    // Without ownership nobody could signal the end, so the cursor then stays as it is and no
    // timer is started.
    if (!XtOwnSelection(shell, atom, now ? now : CurrentTime, convertNothing, AppBusySelectionLost, nullptr))
        return;
    showBusy(shell, true);
    // One timer a shell, dropped with the shell.
    static std::vector<std::pair<Widget, BusyTimer *>> timers;
    BusyTimer *t = nullptr;
    for (auto &p : timers)
        if (p.first == shell)
            t = p.second;
    if (!t) {
        // Allocated on its own because the destroy callback keeps its address, while elements of
        // timers move as the vector grows.
        t = new BusyTimer{0};
        timers.push_back({shell, t});
        // Added before the callback that deletes the record, so the timeout is cancelled while the
        // record is still valid.
        XtAddCallback(shell, XmNdestroyCallback, busyTimerGone, t);
        XtAddCallback(shell, XmNdestroyCallback, [](Widget s, XtPointer, XtPointer) {
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->first == s) {
                    delete it->second;
                    timers.erase(it);
                    // The erase invalidates the iterator, so the loop must end here.
                    break;
                }
        }, nullptr);
    }
    // A repeated call starts the wait afresh: calls at 0 and 2 seconds end the busy state at 5
    // seconds, not at 3.
    if (t->id)
        XtRemoveTimeOut(t->id);
    t->id = XtAppAddTimeOut(XtWidgetToApplicationContext(shell), 3000,
                            [](XtPointer c, XtIntervalId *id) {
                                // Xt has already dropped a timeout that fires, so its id is
                                // cleared first; busyTimerGone would otherwise remove a stale one.
                                for (auto &p : timers)
                                    if (p.first == (Widget)c)
                                        p.second->id = 0;
                                AppBusySelectionTimeout(c, id);
                            },
                            shell);
}

// Runs the command with the parent and root window ids in its environment. A given environment is
// merged with them and put in xjtEnviron for this one run; without one they are set through
// AppSetEnv.
int AppRunProcess(Widget w, const char *command, char **environment)
{
    Widget shell = shellOf(w);
    char parent[64], root[64];
    // The id is 0 when there is no shell, when it is the application's top level, or when it has
    // no X window yet.
    snprintf(parent, sizeof parent, "_VARN_PARENT_WINDOW=%lu",
             shell && shell != xjtTopLevel && XtIsRealized(shell) ? (unsigned long)XtWindow(shell) : 0UL);
    snprintf(root, sizeof root, "_VARN_ROOT_WINDOW=%lu", (unsigned long)RootWindowOfScreen(XtScreen(w)));
    char **saved = xjtEnviron;
    char **merged = nullptr;
    if (environment) {
        char *vars[] = {parent, root, nullptr};
        merged = XjtMergeStrings(environment, vars, '=');
        xjtEnviron = merged;
    } else {
        AppSetEnv(parent);
        AppSetEnv(root);
    }
    int result = XjtRunProcess(w, command);
    // Put back before the merged list is freed, so that xjtEnviron does not point at freed memory.
    // When nothing was merged, XtFree receives null and does nothing.
    xjtEnviron = saved;
    XtFree((char *)merged);
    return result;
}
