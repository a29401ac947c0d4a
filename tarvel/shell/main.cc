// tarvel: start-up of the IDE.
//
// main prepares the user's identity, the per-user directory, a private
// environment, the display with the program's options and resources, the
// options and the version-control plug-in, and the main window (menu bar of
// the menu file, Window menu, tool bar, message area with its progress bar)
// behind the splash window, registers with the varn server and enters the
// main loop. The rest of the start-up waits until the varn server has
// answered (AppStartupContinue); when it does not answer within the answer
// time, a dialog offers another port. The tool configuration and the
// projects manager are reached through the slots of shell.h.
#include <Xm/CascadeB.h>
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/cursorfont.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/i18n.h"
#include "base/ini.h"
#include "base/paths.h"
#include "busylamp.h"
#include "cmdline.h"
#include "filetools.h"
#include "protocol/originator.h"
#include "menufile.h"
#include "newproject.h"
#include "prjdiff.h"
#include "prjps.h"
#include "testctl.h"
#include "prjenv.h"
#include "prjinfo.h"
#include "prjopen.h"
#include "prjmanager.h"
#include "shell.h"
#include "toolcnf.h"
#include "shell_pictures.h"
#include "maintoolbar.h"
#include "tooloptions.h"
#include "toolkit/colors.h"
#include "toolkit/desk.h"
#include "toolkit/help.h"
#include "toolkit/icons.h"
#include "toolkit/winreg.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"
#include "varn.h"

// Startup runs in two halves joined by timers. main checks the environment and menu file while
// errors can still go to stderr, then opens the display, builds the hidden main window under an
// input-blocking window and connects to the varn server. The first notification, or an answer
// found at the timeout, queues AppStartupContinue once, which reads the tool configuration, maps
// the window and opens the project given as argument. The menu and tool bar procedures share the
// globals here, among them a private environment for the commands they start. Slots in appProjects
// are tested before each call, as they start out null.
Widget appMainWindow;
Widget appMainForm;
Widget appMainFrame;
Widget appToolBar;
Widget appMessageArea;
Widget appWindowCascade;
Widget appFileMenu;
int appFileMenuCount;
Window appInputBlocker;
Cursor appBusyCursor;
char *appUserName;
std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
const char *appReadyText = "Ready";
Boolean appQuitStarted;
// While this is True, each entry of the pointer into the main window changes the working directory
// to the projects home.
Boolean appProjectOpenGuard = True;
const char *const *appProjectFilePatterns;
AppToolConfigProcs appToolConfig = {AppToolConfigRead, AppToolConfigSetup, AppToolConfigTools, AppFreeToolConfig};
AppProjectsProcs appProjects;
AppSavedListState appSavedList;
// Stays True when the ini file has no "Geometry" section. Once that section is read it drops to
// False, and a "Welcome" key with a value other than "no" raises it again.
Boolean appWelcomeFlag = True;

static MenuFile appMenuFile;
// Lives until the process ends (never destroyed, so its entries stay reachable).
static std::vector<char *> &appEnvironment = *new std::vector<char *>;
// Nonzero only while the answer wait is running. Whoever cancels the timer or is called by it sets
// this back to 0, so that a spent id is not handed to XtRemoveTimeOut.
static XtIntervalId varnAnswerTimer;
static XtInputId varnInputId;
static XtIntervalId keepAliveTimer;
// Both times are in milliseconds, so the defaults are 20 and 15 seconds. main replaces them from
// the process environment when the value there is a positive number.
static int varnAnswerMs = 20000;
static int keepAliveMs = 15000;
static char *argProject;

// Signals are only recorded here; the main loop reads the pipe and runs
// the quit procedure (see quit.cc).
int appSignalPipe[2] = {-1, -1};

// The result is the vector's own storage, ended by a null pointer as execle expects. AppSetEnv and
// AppReplaceEnvironment may move or free it, so fetch it anew for each use and do not keep it.
char **AppEnvironment(void) { return appEnvironment.data(); }

// Takes "NAME=value" and replaces the entry of that name or adds one. Text without '=' or with an
// empty name is ignored. The string is copied, so the caller may pass a temporary.
void AppSetEnv(const char *entry)
{
    const char *eq = strchr(entry, '=');
    if (!eq || eq == entry)
        return;
    // The length counts the '=' too: for "HOME=/x" it is 5, so "HOME=" is compared and an entry
    // such as "HOMEPAGE=..." is not taken for it.
    size_t nameLen = (size_t)(eq - entry) + 1;
    for (char *&e : appEnvironment)
        if (e && strncmp(e, entry, nameLen) == 0) {
            free(e);
            e = strdup(entry);
            return;
        }
    // The new entry goes in front of the terminating null, which must therefore already be in the
    // vector. main pushes it before its first call here.
    appEnvironment.insert(appEnvironment.end() - 1, strdup(entry));
}

// Fills the private environment with copies of the given entries. The old strings are freed before
// the new ones are read, so the caller must pass an array of its own and not what AppEnvironment
// returned. A null array leaves just the terminator.
void AppReplaceEnvironment(char *const *entries)
{
    for (char *e : appEnvironment)
        free(e);
    appEnvironment.clear();
    for (char *const *e = entries; e && *e; e++)
        appEnvironment.push_back(strdup(*e));
    appEnvironment.push_back(nullptr);
}

// Looks in the private environment and not in the process's, which getenv reads. The result points
// into the stored entry and is valid until that variable is set again or the environment is
// replaced; an unset name gives null.
const char *AppGetEnv(const char *name)
{
    size_t n = strlen(name);
    for (char *e : appEnvironment)
        if (e && strncmp(e, name, n) == 0 && e[n] == '=')
            return e + n + 1;
    return nullptr;
}

// A copy in the user's own directory wins over the one in the installation root. Only existence is
// tested, so opening the result can still fail; an empty string means neither place has the file.
std::string AppFindConfigFile(const char *name)
{
    std::string own = appHomeDir + "/.tarvel/" + name;
    if (access(own.c_str(), F_OK) == 0)
        return own;
    std::string inRoot = appInstallRoot + "/" + name;
    if (access(inRoot.c_str(), F_OK) == 0)
        return inRoot;
    return "";
}

// ---------------------------------------------------------------- varn

static void AppStartupContinue(XtPointer, XtIntervalId *);

// Ends the wait for the server and queues the second half of the startup. It is called for every
// notification, so the static flag keeps AppStartupContinue from running twice. The zero timeout
// lets the current callback return first, since the continuation runs long and handles events
// itself.
static void scheduleContinue()
{
    if (varnAnswerTimer) {
        XtRemoveTimeOut(varnAnswerTimer);
        varnAnswerTimer = 0;
    }
    static bool scheduled;
    if (!scheduled) {
        scheduled = true;
        XtAppAddTimeOut(XtWidgetToApplicationContext(xjtTopLevel), 0, AppStartupContinue, nullptr);
    }
}

// One entry of the varn server's list: registered in (or removed from) the
// projects list; the first notification ends the wait for the server.
static void AppVarnNotify(const char *path, int mode, int flags, void *, int locked, int limit, int users)
{
    // Set after the last entry of the first list. Later lists then update entries without freezing
    // the view or restoring its saved state again.
    static bool restored;
    scheduleContinue();
    if (!path)
        return;
    if (getenv("TARVEL_PRINT_VARN")) {
        printf("varn: %s %d %#x %d\n", path, mode, flags, locked);
        fflush(stdout);
    }
    if (flags & VARN_ENTRY) {
        // Mode 2 needs a file that can be read and written, mode 0 one that can be read, and other
        // modes are accepted without looking at the file. An entry that fails is not registered,
        // but its first and last flags still count, so a freeze is followed by its restore.
        bool usable = mode == 2 ? access(path, R_OK | W_OK) == 0 : mode == 0 ? access(path, R_OK) == 0 : true;
        if (!restored && (flags & VARN_FIRST) && appProjects.freeze)
            appProjects.freeze();
        if (usable && appProjects.update)
            appProjects.update(nullptr, path, 1, mode, locked, limit, users);
        if (!restored && (flags & VARN_LAST)) {
            if (appProjects.restoreView)
                appProjects.restoreView();
            restored = true;
        }
    } else if ((flags & VARN_REMOVED) && appProjects.update) {
        // The same slot serves registering and removing: the third argument is 1 for an entry of
        // the list and 16 for a removed one. A removal is passed on without a file check, as the
        // file may be gone already.
        appProjects.update(nullptr, path, 16, mode, locked, 1, 1);
    }
}

static void AppVarnAnswerTimeout(XtPointer, XtIntervalId *)
{
    // Xt drops a timeout once it has fired, so the id is cleared first; otherwise scheduleContinue
    // below would try to remove it.
    varnAnswerTimer = 0;
    if (xjtTopLevel->core.being_destroyed)
        return;
    // The server may have answered without a notification having arrived, in which case the
    // startup goes on as usual and no dialog appears.
    if (VarnAnswered()) {
        scheduleContinue();
        return;
    }
    AppCloseSplash();
    Boolean change = False;
    Boolean yes = XjtShowDialogWithToggle(xjtTopLevel, "Question",
                                          "Varn Server doesn't answer.\nYou can't work without it.",
                                          "Change connection port number", &change, XJT_STD_QUESTION);
    if (appQuitStarted)
        return; // a quit ran meanwhile (a signal): it ends the program
    if (yes && change) {
        // Room for the 20 characters allowed to the input dialog and the terminating null.
        char port[21];
        snprintf(port, sizeof port, "%u", appVarnPort);
        if (inputa(xjtTopLevel, "Varn server UDP port:", "Enter port number:", port, 20)) {
            long n = strtol(port, nullptr, 10);
            // Accepts 1 to 65535. Text such as "abc" gives 0 and "70000" is too large; both fall
            // through to the exit below, as does a cancelled dialog.
            if (n > 0 && n < 65536) {
                // The old connection is closed before the port changes, and the new one starts a
                // fresh answer timer. A second silence therefore brings this dialog up again.
                AppVarnDisconnect();
                AppSetOptionNumber("-vspn", n);
                appVarnPort = (uint16_t)n;
                AppVarnConnect();
                return;
            }
        }
    }
    AppProgress(False);
    exit(1);
}

// The input source is removed first, so that the main loop does not go on watching a descriptor
// that VarnClose gives up. Calling this without a connection skips the removal.
void AppVarnDisconnect(void)
{
    if (varnInputId)
        XtRemoveInput(varnInputId);
    varnInputId = 0;
    VarnClose();
}

void AppVarnConnect(void)
{
    if (varnInputId)
        AppVarnDisconnect();
    XtAppContext app = XtWidgetToApplicationContext(xjtTopLevel);
    if (VarnOpen(AppVarnNotify, nullptr) == 0 && VarnSocket() >= 0)
        varnInputId = XtAppAddInput(app, VarnSocket(), (XtPointer)XtInputReadMask, VarnInput, nullptr);
    // The timer is started even when VarnOpen failed and no input was added. A failed open thus
    // ends in the same dialog as a silent server, and the user can choose another port.
    varnAnswerTimer = XtAppAddTimeOut(app, (unsigned long)varnAnswerMs, AppVarnAnswerTimeout, nullptr);
}

static void AppVarnKeepAlive(XtPointer, XtIntervalId *)
{
    VarnPing();
    // Xt timeouts fire once, so each ping queues the next. AppStartupContinue starts the chain, so
    // no keep-alive is sent during the wait for the server.
    keepAliveTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(xjtTopLevel), (unsigned long)keepAliveMs,
                                     AppVarnKeepAlive, nullptr);
}

// ---------------------------------------------------------------- start-up

// Handles the pending events and timers; events pass the toolkit's event
// filters as in the main loop (the window registry's, for one).
static void drain(XtAppContext app)
{
    // The mask leaves out other input sources, so the loop ends when only the varn socket or the
    // signal pipe has something to read. X events go before timers in each round.
    while (XtInputMask pending = XtAppPending(app) & (XtIMXEvent | XtIMTimer)) {
        if (pending & XtIMXEvent)
            XjtAppProcessEvents(app);
        else
            XtAppProcessEvent(app, XtIMTimer);
    }
}

// Opens the project named on the command line: the path made absolute,
// else with ".mak" appended; when neither is there, the new-project flow
// starts with the path.
static void AppOpenArgProject(XtPointer arg, XtIntervalId *)
{
    if (!arg)
        return;
    std::string path = (const char *)arg;
    if (!path.empty() && path[0] != '/' && path[0] != '~') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    // One trailing slash is dropped, while the length test keeps a bare "/" from becoming empty.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (access(path.c_str(), R_OK) != 0) {
        // When "/home/u/demo" cannot be read, "/home/u/demo.mak" is tried. A path that already
        // ends in ".mak" is not given a second suffix, so the next test fails again and the
        // new-project flow starts.
        std::string withSuffix = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mak") == 0 ? path
                                                                                                  : path + ".mak";
        if (access(withSuffix.c_str(), R_OK) == 0) {
            path = withSuffix;
        } else if (appProjects.newProject) {
            appProjects.newProject(path.c_str());
            return;
        }
    }
    if (appProjects.update)
        appProjects.update(nullptr, path.c_str(), 2, 2, 1, 1, 1);
    else
        AppOpenProjectPath(xjtTopLevel, path.c_str(), False);
}

static const char *const projectFilePatterns[] = {"*.mak", "*.wrk", ".*.tv_prj", ".*.tv_fi", ".*.tv_di", nullptr};

// Second half of the startup, run once from the timer set in scheduleContinue. The calls of drain
// between the steps keep the windows painted and let timers run, and any of them may also start a
// quit, which is why appQuitStarted is tested further down.
static void AppStartupContinue(XtPointer, XtIntervalId *)
{
    XtAppContext app = XtWidgetToApplicationContext(xjtTopLevel);
    XjtSetShortHelp(appMainWindow, appReadyText);
    drain(app);
    if (appToolConfig.read) {
        std::string cnf = AppFindConfigFile("tarvel.cnf");
        // When the file is found in neither place the bare name is passed, which is relative to
        // the working directory.
        appToolConfig.read(cnf.empty() ? "tarvel.cnf" : cnf.c_str());
    }
    drain(app);
    // A result of 1 ends the program: the normal quit is tried first, and exit ends the process
    // should AppQuit return.
    if (appToolConfig.setupFileTypes && appToolConfig.setupFileTypes(appInstallRoot.c_str()) == 1) {
        AppQuit(0);
        exit(1);
    }
    drain(app);
    if (appToolConfig.tools) {
        int count = 0;
        IDECfgTool **tools = appToolConfig.tools(&count);
        AppApplyToolSections(appIniPath.c_str(), tools, count);
        AppToolConfigStartLog(xjtTopLevel);
    }
    drain(app);
    IDEOpenEditorConnection();
    drain(app);
    // The ini file as it was at start-up; the quit keeps or restores it.
    if (access(appIniPath.c_str(), F_OK) == 0)
        XjtCopyFile(appIniPath.c_str(), (appIniPath + ".bak").c_str());
    drain(app);
    // The top level has been realized but kept unmapped since main. It is mapped and painted
    // before the splash closes, so that there is a window on the screen throughout.
    XtVaSetValues(xjtTopLevel, XmNmappedWhenManaged, True, nullptr);
    XtMapWidget(xjtTopLevel);
    ForceUpdate(xjtTopLevel);
    AppCloseSplash();
    drain(app);
    // From here the user's keys and clicks reach the main window. main put this window over it,
    // and it stayed there through the wait for the server and the steps above.
    XUnmapWindow(XtDisplay(xjtTopLevel), appInputBlocker);
    XFlush(XtDisplay(xjtTopLevel));
    drain(app);
    if (!appQuitStarted) {
        // The timer only queues the opening; the next drain, which handles timers, runs it. The
        // control panel below is thus created before the project is opened.
        XtAppAddTimeOut(app, 0, AppOpenArgProject, argProject);
        if (!appQuitStarted && XtWindow(xjtTopLevel) && AppCreateControlPanel(xjtTopLevel))
            XjtAddWindowProperty(xjtTopLevel, getpid(), "Projects Manager", XtWindow(xjtTopLevel), 0);
        XjtSetHelpData(xjtTopLevel, nullptr, "ProjectsManager", nullptr);
    }
    drain(app);
    appProjectFilePatterns = projectFilePatterns;
    // Ends the busy state that main began with AppProgress(True) just before connecting to the
    // server.
    AppProgress(False);
    keepAliveTimer = XtAppAddTimeOut(app, (unsigned long)keepAliveMs, AppVarnKeepAlive, nullptr);
    if (!appQuitStarted)
        AppShowWelcome(xjtTopLevel);
    if (getenv("TARVEL_PRINT_VARN")) {
        printf("version control:");
        for (int i = 0; appRcOptionsTool && i < appRcOptionsTool->divisionCount; i++)
            printf(" %s", appRcOptionsTool->divisions[i]->name);
        printf("\noptions: %s\nstart-up complete\n", AppOptionsString().c_str());
        fflush(stdout);
    }
}

// ---------------------------------------------------------------- menus

static void notBuilt(Widget w, XtPointer action, XtPointer)
{
    // The action's first character is left out of the message. The menu file's startup entry has
    // the same form: main splits it into a leading character and the text behind it.
    std::string text = std::string("Not available yet: ") + (action ? (const char *)action + 1 : "");
    XjtSetShortHelp(w, text.c_str());
}

static void quitItem(Widget, XtPointer, XtPointer) { AppQuit(0); }
static void psItem(Widget w, XtPointer, XtPointer)
{
    prjPsIniPath = appIniPath;
    PrjProcessStatusWindow(w);
}

// Tools > Ping Varn Server: a request to the server, and in the status line
// whether it answered within three seconds.
static struct {
    // Blocks a second ping while one is being watched, since both would share the fields below.
    bool waiting;
    // VarnReceived as it was before the request; any other value later counts as an answer.
    unsigned long before;
    // Milliseconds added up by pingCheck, 100 for each time it queues itself again.
    int waited;
} ping;

static void pingCheck(XtPointer, XtIntervalId *)
{
    bool answered = VarnReceived() != ping.before;
    if (!answered && ping.waited < 3000) {
        ping.waited += 100;
        XtAppAddTimeOut(xjtApp, 100, pingCheck, nullptr);
        return;
    }
    ping.waiting = false;
    // The main window may have been closed during the wait, so the message area is tested again
    // before it is written to.
    if (!appMessageArea || appMessageArea->core.being_destroyed)
        return;
    char text[120];
    snprintf(text, sizeof text,
             answered ? "Varn Server answered on port %u." : "Varn Server doesn't answer on port %u.",
             (unsigned)appVarnPort);
    XjtSetShortHelp(appMessageArea, text);
}

static void pingItem(Widget, XtPointer, XtPointer)
{
    if (ping.waiting)
        return;
    // The count is taken before the request goes out, so that a quick reply still shows as a
    // change.
    ping = {true, VarnReceived(), 0};
    if (appMessageArea) {
        char text[120];
        snprintf(text, sizeof text, "Pinging Varn Server on port %u...", (unsigned)appVarnPort);
        XjtSetShortHelp(appMessageArea, text);
    }
    VarnPing();
    XtAppAddTimeOut(xjtApp, 100, pingCheck, nullptr);
}

// Options > Revision Control...: the back ends' commands, one page each.
static void rcOptionsItem(Widget w, XtPointer action, XtPointer data)
{
    if (!appRcOptionsTool) {
        notBuilt(w, action, data);
        return;
    }
    AppShowRcOptions(w);
}

// The IDE options on their first (General) or fourth (Project) page, while
// the configuration root has the options tool.
static void optionsItem(Widget w, XtPointer action, XtPointer data)
{
    if (!appConfig || !appConfig->optionsTool) {
        notBuilt(w, action, data);
        return;
    }
    // Two entries of the action table share this procedure. The action text tells them apart: one
    // containing "project" opens page 4, others page 1.
    bool project = action && strstr((const char *)action, "project");
    AppShowOptionsDialog(project ? 4 : 1);
}

// The "Tools Options" window over all tools of the configuration.
static void toolsOptionsItem(Widget w, XtPointer, XtPointer)
{
    static AppToolsOptionsWindow *window;
    if (appConfig && appConfig->toolCount > 0)
        AppShowToolsOptions(w, &window, appConfig->tools, appConfig->toolCount, nullptr);
}

// The private environment's editor; every open project's merged
// environment is built again over the new one.
static void environmentItem(Widget, XtPointer, XtPointer)
{
    if (!PrjEditEnvironment(xjtTopLevel, nullptr) || !appProjectsManager)
        return;
    // Entries without a window are skipped, as there is no open project whose environment would
    // need merging.
    for (int i = 0; i < appProjectsManager->entryCount; i++)
        if (ProjectEntry *e = appProjectsManager->entries[i]; e && e->window)
            PrjMergeEnvironment(PrjWindowOfShell(e->window));
}

// The information dialog of the menu's project, when it is open.
static void projectInfoItem(Widget w, XtPointer, XtPointer)
{
    ProjectEntry *e = AppMenuEntry(XtParent(w));
    if (ProjectWindow *window = e && e->window ? PrjWindowOfShell(e->window) : nullptr)
        PrjInfoDialog(xjtTopLevel, window);
}

// Deletes the menu's project after asking: its files go after the project
// editor listed them and the user confirmed the list; a project whose
// files could not be listed may still leave the lists.
static void deleteProjectItem(Widget w, XtPointer, XtPointer)
{
    ProjectEntry *e = AppMenuEntry(XtParent(w));
    if (!e)
        return;
    if (e->window) {
        XjtShowStdDialog(xjtTopLevel, nullptr, "You can't delete opened project.\nClose it before.", XJT_STD_WARNING);
        return;
    }
    if (e->locked) {
        XjtShowStdDialog(xjtTopLevel, nullptr, "You can't delete locked project.", XJT_STD_WARNING);
        return;
    }
    // The path is copied and the entry not used again. The dialogs below handle events while they
    // wait, and a removal reported by the server in that time may change the projects list.
    std::string path = e->path;
    if (XjtShowPrintfDialog(xjtTopLevel, nullptr, XJT_STD_QUESTION, "Are you sure you want to delete project\n^b`%s'^b?",
                            path.c_str()) != 1)
        return;
    AppProgress(True);
    if (PrjDeleteProject(xjtTopLevel, path.c_str())) {
        AppRemoveRecentProject(path.c_str());
    } else if (XjtShowStdDialog(xjtTopLevel, nullptr, "Delete project anyway?", XJT_STD_QUESTION) == 1) {
        // After "Delete project anyway?" the project leaves its group, the server's list and the
        // recent projects. Nothing here touches its files.
        AppGroupRemoveProject(path.c_str());
        VarnRemoveProject(path.c_str());
        AppRemoveRecentProject(path.c_str());
    }
    AppProgress(False);
    XjtSetShortHelp(appMessageArea, appReadyText ? appReadyText : "Ready");
}

// Maps action names to procedures, for the menu bar and, through actionProcedure, for the tool
// bar. The null entry ends the search and must stay last.
static const AppAction actionTable[] = {
    {"new_project", AppNewProjectProc},      {"open_project", AppOpenProjectProc}, {"close_project", AppCloseProjectProc},
    {"save_project", AppSaveProjectProc}, {"delete_project", deleteProjectItem}, {"project_info", projectInfoItem},
    {"change_visibility", AppChangeVisibilityProc}, {"import_project", AppImportProjectProc}, {"tarvel_quit", quitItem},
    {"new_group", AppNewGroupProc}, {"delete_group", AppDeleteGroupProc}, {"move_project", AppMoveProjectProc},
    {"run", AppRunProc},            {"edit", AppEditProc},           {"ps", psItem},
    {"about_tarvel", about_tarvel}, {"set_tarvel_options", optionsItem}, {"set_tools_options", toolsOptionsItem},
    {"set_project_options", optionsItem}, {"set_rcs_options", rcOptionsItem}, {"set_environment", environmentItem},
    {"diff_tool", AppDiffToolProc},        {"ping_varn_server", pingItem},  {"help_on_window", help_on_window},
    {"view_tutorials", view_tutorials}, {"features", features},      {"help_on_index", help_on_index},
    {"help_on_welcome", help_on_welcome}, {"help_on_license", help_on_license},
    {"help_on_version", help_on_version}, {"tools_binding", AppToolsBindingProc},
    {nullptr, nullptr},
};

// Starts a menu command with the private environment in a process group
// of its own, which is ended when the main window goes.
static void runCommand(Widget, const char *command)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The child leads a new process group whose id is its pid, so the kill with a negative pid
        // below reaches the shell and the programs it started, unless they moved to another group.
        setpgid(0, 0);
        execle("/bin/sh", "sh", "-c", command, (char *)nullptr, AppEnvironment());
        // Reached only when the shell could not be started. _exit skips the exit handlers and
        // buffered output the child inherited from the IDE.
        _exit(127);
    }
    // The pid travels as the callback's client data, so each command carries its own. A failed
    // fork gives -1 and registers nothing.
    if (pid > 0)
        XtAddCallback(xjtTopLevel, XmNdestroyCallback,
                      [](Widget, XtPointer p, XtPointer) { kill(-(pid_t)(long)p, SIGTERM); }, (XtPointer)(long)pid);
}

// ---------------------------------------------------------------- main

extern void AppInstallSignals(Boolean withIntQuit);
extern void AppSignalInput(XtPointer, int *, XtInputId *);
extern int AppXErrorHandler(Display *, XErrorEvent *);
extern void AppWarningFilter(String);
extern XtErrorHandler appPrevWarningHandler;
extern void AppWindowClose(Widget, XtPointer, XtPointer);

static void menuMapped(Widget pulldown, XtPointer, XtPointer)
{
    if (appProjects.menuSensitivity)
        appProjects.menuSensitivity(pulldown);
}

// The action table's procedure of the name, or notBuilt.
static XtCallbackProc actionProcedure(const char *name)
{
    for (const AppAction *a = actionTable; a->name; a++)
        if (!strcmp(a->name, name))
            return a->procedure;
    return notBuilt;
}

// The message area: a plain one, or with the progress bar beside its text.
static Widget createMessageArea(Widget form)
{
    if (!appResources->useProgressBar) {
        Widget area = XjtCreateMessageArea(form);
        XtVaSetValues(area, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                      XmNbottomAttachment, XmATTACH_FORM, nullptr);
        return area;
    }
    Widget area = XtVaCreateWidget("xjtMessageArea", xmFormWidgetClass, form, XmNshadowType, XmSHADOW_OUT,
                                   XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                   XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Dimension shadow = 0, marginW = 0, marginH = 0;
    XtVaGetValues(area, XmNshadowThickness, &shadow, XmNmarginWidth, &marginW, XmNmarginHeight, &marginH, nullptr);
    // The shadow's thickness is added to the margins so that the children do not cover it: a
    // margin of 0 and a shadow of 2 give 2.
    XtVaSetValues(area, XmNmarginWidth, marginW + shadow, XmNmarginHeight, marginH + shadow, nullptr);
    Widget label = XtVaCreateManagedWidget("Ready", xmLabelWidgetClass, area, XmNalignment, XmALIGNMENT_BEGINNING,
                                           XmNrecomputeSize, False, XmNleftAttachment, XmATTACH_FORM,
                                           XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                           nullptr);
    Widget bar = XtVaCreateManagedWidget("ideProgressBar", xmDrawnButtonWidgetClass, area, XmNtopAttachment,
                                         XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNshadowType,
                                         XmSHADOW_IN, XmNtraversalOn, False, XmNpushButtonEnabled, False, nullptr);
    // The bar only displays progress, so it loses its button translations and does not react to
    // the pointer or keys.
    XtUninstallTranslations(bar);
    Dimension labelHeight = 0, barHeight = 0;
    XtVaGetValues(label, XmNheight, &labelHeight, nullptr);
    XtVaGetValues(bar, XmNheight, &barHeight, nullptr);
    // Centres the bar on the label: with heights 25 and 15 and a shadow of 2 the offset is 5 + 2 =
    // 7. The subtraction is done in int, so a bar taller than the label gives a negative half
    // instead of a huge number.
    XtVaSetValues(bar, XmNtopOffset, (int)(labelHeight - barHeight) / 2 + shadow, XmNrightOffset, 5, nullptr);
    // The label can be attached to the bar only now that the bar exists. It then ends 5 pixels
    // before it and long messages do not run beneath it.
    XtVaSetValues(label, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, bar, XmNrightOffset, 5, nullptr);
    appResources->progressBar = bar;
    return area;
}

// Merges the resource lines into the display's database, overriding.
static void mergeResources(Display *dpy, String *lines)
{
    std::string text;
    for (String *l = lines; *l; l++)
        text += std::string(*l) + "\n";
    XrmDatabase extra = XrmGetStringDatabase(text.c_str());
    XrmDatabase db = XrmGetDatabase(dpy);
    // The merge lets entries of the first database win and destroys it, so extra must not be freed
    // afterwards.
    XrmMergeDatabases(extra, &db);
    XrmSetDatabase(dpy, db);
}

// A private copy of the default colormap with the top level's background.
static void installPrivateColormap(Widget top)
{
    Display *dpy = XtDisplay(top);
    Colormap old = DefaultColormapOfScreen(XtScreen(top));
    Colormap copy = XCopyColormapAndFree(dpy, old);
    xjtColormap = copy;
    appResources->colormapId = copy;
    Pixel background = 0;
    XtVaGetValues(top, XmNbackground, &background, nullptr);
    XColor colour{};
    colour.pixel = background;
    // Pixel numbers mean nothing across colormaps, so the background's colour is looked up in the
    // old map and allocated again in the copy. If that fails, the top level keeps its old pixel.
    XQueryColor(dpy, old, &colour);
    XtVaSetValues(top, XmNcolormap, copy, nullptr);
    if (XAllocColor(dpy, copy, &colour))
        XtVaSetValues(top, XmNbackground, colour.pixel, nullptr);
}

// The busy cursor: the program's hourglass when the server offers 32 x 32
// cursors, else the font cursor "watch".
static void AppCreateBusyCursor(Widget w)
{
    // A wait cursor the toolkit already has is shared and no second one is made. Otherwise the
    // cursor made below serves both the toolkit and the input blocker.
    if (xjtWaitCursor) {
        if (!appBusyCursor)
            appBusyCursor = xjtWaitCursor;
        return;
    }
    Display *dpy = XtDisplay(w);
    unsigned bw = 0, bh = 0;
    XQueryBestCursor(dpy, RootWindowOfScreen(XtScreen(w)), 32, 32, &bw, &bh);
    if (bw >= 32 && bh >= 32)
        xjtWaitCursor = create_solid_cursor(w, (const char *)busyCursorBits, (const char *)busyCursorMaskBits, 32,
                                            32, 15, 15);
    else
        xjtWaitCursor = XCreateFontCursor(dpy, XC_watch);
    appBusyCursor = xjtWaitCursor;
}

// The ini section "Geometry": the main window's place and size (kept on
// the screen) and the projects list's saved state.
static void readGeometry(int sw, int sh, int *x, int *y, int *w, int *h)
{
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (!XjtReadIni(appIniPath.c_str(), "Geometry", &keys, &values, &count))
        return;
    appWelcomeFlag = False;
    for (int i = 0; i < count; i++) {
        std::string v;
        for (const char *c = values[i] ? values[i] : ""; *c; c++)
            if (*c != ' ' && *c != '\t')
                v += *c;
        int n = atoi(v.c_str());
        const char *k = keys[i];
        if (!strcasecmp(k, "x"))
            *x = n;
        else if (!strcasecmp(k, "y"))
            *y = n;
        else if (!strcasecmp(k, "width"))
            *w = n;
        else if (!strcasecmp(k, "height"))
            *h = n;
        else if (!strcasecmp(k, "Version"))
            appResources->iniVersion = n;
        else if (!strcasecmp(k, "Project List Layout"))
            appSavedList.layout = v;
        else if (!strcasecmp(k, "Project List Sorting")) {
            int column = 0;
            char direction = 0;
            // "2,^" gives column 2 in ascending order. A lone "2" is accepted too; the direction
            // then stays 0 and the order is descending.
            if (sscanf(v.c_str(), "%d,%c", &column, &direction) >= 1) {
                appSavedList.sortColumn = column;
                appSavedList.sortAscending = direction == '^';
            }
        } else if (!strcasecmp(k, "List Origin"))
            appSavedList.origin = n;
        else if (!strcasecmp(k, "Current Project"))
            appSavedList.currentProject = v;
        else if (!strcasecmp(k, "Current Group"))
            appSavedList.currentGroup = n;
        else if (!strcasecmp(k, "Welcome"))
            appWelcomeFlag = v != "no";
        // The names, the values and both arrays belong to the caller once XjtReadIni succeeded, so
        // all are freed here.
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
    // Cut to the screen and moved wholly onto it: a window placed at the
    // screen's edge would be out of sight.
    *w = std::min(*w, sw);
    *h = std::min(*h, sh);
    *x = std::min(std::max(*x, 0), std::max(sw - *w, 0));
    *y = std::min(std::max(*y, 0), std::max(sh - *h, 0));
}

void AppMainEnterHandler(Widget, XtPointer, XEvent *, Boolean *)
{
    if (appProjects.focus)
        appProjects.focus();
    if (appProjectOpenGuard && chdir(appProjectsHome.c_str()) != 0) {
        // The projects home may be gone; the working directory stays.
    }
}

// The order matters throughout: what can fail without a display comes first, resources are settled
// before the widgets that use them, and the varn connection comes last, when there is a window to
// report to.
int main(int argc, char **argv)
{
    tvi18n_init();
    XjtInitializeUser();
    appUserName = xjtUSER;
    if (!appUserName) {
        fputs("Error: Can't get user name.\n", stderr);
        exit(0);
    }
    int seen = 0;
    // A status of zero or more means the scan has settled the run and is the exit code; a negative
    // one goes on. The flags in seen later tell an option given on the command line from a stored
    // one.
    int status = AppPreScan(argc, argv, &seen, stdout);
    if (status >= 0)
        exit(status);

    appHomeDir = xjtHOME ? xjtHOME : "/";
    appProjectsHome = appHomeDir;
    std::string ownDir = appHomeDir + "/.tarvel";
    // A directory left from an earlier run is fine; any other failure ends the program, as the ini
    // file and the temporary directory live below it.
    if (mkdir(ownDir.c_str(), 0700) != 0 && errno != EEXIST) {
        perror(ownDir.c_str());
        exit(1);
    }
    for (char **e = environ; *e; e++)
        appEnvironment.push_back(strdup(*e));
    appEnvironment.push_back(nullptr);
    if (!getenv("HOME"))
        AppSetEnv(("HOME=" + appHomeDir).c_str());
    appTmpDir = ownDir + "/tmp";
    mkdir(appTmpDir.c_str(), 0700);
    appIniPath = ownDir + "/tarvel.ini";

    const char *rootWarning = nullptr;
    const char *root = getenv("TARVEL");
    if (!root) {
        // The warning is kept for later: it goes to stderr if the menu file cannot be opened, and
        // otherwise into a dialog once there is a display. Meanwhile the projects home stands in
        // as the root.
        rootWarning = "TARVEL environment variable is not set.\nPlease set it to the root installation directory of "
                      "Tarvel or\nrun the IDE using the \"tarvel\" script.";
        AppSetEnv(("TARVEL=" + appProjectsHome).c_str());
        appInstallRoot = appProjectsHome;
    } else {
        appInstallRoot = root;
    }
    const char *path = getenv("PATH");
    // Puts the root in front unless PATH already contains its text: with root "/opt/tarvel" and
    // PATH "/usr/bin" the private value is "/opt/tarvel:/usr/bin". The process's own PATH is
    // unchanged.
    if (!path || !strstr(path, appInstallRoot.c_str()))
        AppSetEnv(("PATH=" + appInstallRoot + (path ? ":" + std::string(path) : "")).c_str());
    xargc = argc;
    xargv = argv;

    // SIGINT and SIGQUIT are left alone when they were ignored at start.
    Boolean withIntQuit = signal(SIGQUIT, SIG_IGN) != SIG_IGN;
    // signal returns the earlier setting, so asking also sets the signal to ignored. Where both
    // were active they stay ignored until AppInstallSignals receives the flag.
    if (withIntQuit)
        withIntQuit = signal(SIGINT, SIG_IGN) != SIG_IGN;

    std::string menuPath = AppFindConfigFile("tarvel.mnu");
    FILE *menu = menuPath.empty() ? nullptr : fopen(menuPath.c_str(), "rb");
    if (!menu) {
        fprintf(stderr, "%s: Can't open menu data file `%s'.\n", argv[0],
                menuPath.empty() ? (appInstallRoot + "/tarvel.mnu").c_str() : menuPath.c_str());
        if (rootWarning)
            fprintf(stderr, "%s\n", rootWarning);
        exit(1);
    }
    status = AppReadMenuFile(menu, argv[0], menuPath.c_str(), &appMenuFile, stderr);
    fclose(menu);
    if (status)
        exit(status);
    // This points into appMenuFile, which is static, so the text lasts as long as the program.
    // Changing that string later would leave the pointer dangling.
    appReadyText = appMenuFile.status.empty() ? "Ready" : appMenuFile.status.c_str();

    // Xt needs the language procedure set before the display is opened, or the locale is not
    // applied to it.
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    XjtSetConverters();
    XtAppContext app;
    Widget top = XtVaOpenApplication(&app, "Tarvel", appOptions, appOptionCount, &argc, argv, appFallbackResources,
                                     applicationShellWidgetClass, XmNdeleteResponse, XmDO_NOTHING,
                                     XmNuseAsyncGeometry, True, XtNwaitForWm, False, XtNwmTimeout, 0,
                                     XmNdefaultPosition, False, XmNmappedWhenManaged, False, nullptr);
    XtGetApplicationResources(top, appResources, appResourceTable, appResourceCount, nullptr, 0);
    XjtInitialize(app, top);
    XjtStartTestControl(app, top, "tarvel");
    appBusyLampLook = {appResources->busyLampDelay > 0 ? appResources->busyLampDelay : 400,
                       appResources->busyLampOnColor, appResources->busyLampOffColor, True};
    Screen *screen = XtScreen(top);
    int sw = WidthOfScreen(screen), sh = HeightOfScreen(screen);
    XSetErrorHandler(AppXErrorHandler);
    appPrevWarningHandler = XtAppSetWarningHandler(app, AppWarningFilter);
    xjtToolBarNewStyle = appResources->useToolBarNewStyle;
    // Opening the application has removed the options Xt knows from argv, so an option still there
    // is unknown. A project path, if given, is then argv[1].
    if (AppCheckUnknownOptions(argc, argv, stdout))
        exit(1);
    // Made absolute now: the working directory follows the projects home
    // once the pointer enters the main window.
    if (argc > 1) {
        char buf[XJT_PATH_MAX];
        argProject = strdup(XjtGetFullPath(buf, argv[1]) ? buf : argv[1]);
    }
    if (rootWarning)
        XjtShowStdDialog(top, "Warning", rootWarning, XJT_STD_WARNING);
    AppEmptyTmpDir(top);
    AppCreateOptionsTools();

    // Window style: "-std_style" switches it off for good; otherwise the
    // resource or the stored option switches it on.
    Display *dpy = XtDisplay(top);
    // The command line beats the stored option, and either choice is stored again for the next
    // start. Style resources are merged here, before the main window's widgets are created.
    if (seen & APP_SAW_STD_STYLE) {
        AppSetOptionFlag("-win_style", False);
        appResources->windowsStyle = False;
    } else if (!appResources->windowsStyle && AppOptionFlag("-win_style") > 0) {
        appResources->windowsStyle = True;
    }
    if (appResources->windowsStyle) {
        mergeResources(dpy, appWindowsStyleResources);
        AppSetEnv("_TarvelVariables=-win_style");
        xjtHelpCmdLineFlags = (char *)"-win_style";
        AppSetOptionFlag("-win_style", True);
    }
    if (appResources->installColormap)
        installPrivateColormap(top);
    if (std::string home = AppOptionText("-home"); !home.empty()) {
        if (home.size() > 1 && home.back() == '/')
            home.pop_back();
        appProjectsHome = home;
    }
    AppSetOptionFlag("-logo", True); // the splash is always shown
    appResources->showLogo = True;

    // A port from the command line comes first, then a stored one between 1 and 65535; otherwise
    // the port keeps its preset value. The varn port below follows the same order.
    if (seen & APP_SAW_EDITOR_SERVER)
        BrevPort = (unsigned short)appResources->editorServerPort;
    else if (long port = AppOptionNumber("-espn"); port > 0 && port < 65536)
        BrevPort = (unsigned short)port;
    if (seen & APP_SAW_VARN_SERVER)
        appVarnPort = (uint16_t)appResources->varnServerPort;
    else if (long port = AppOptionNumber("-vspn"); port > 0 && port < 65536)
        appVarnPort = (uint16_t)port;
    if (const char *ms = getenv("TARVEL_VARN_ANSWER_MS"))
        varnAnswerMs = atoi(ms) > 0 ? atoi(ms) : varnAnswerMs;
    if (const char *ms = getenv("TARVEL_VARN_KEEPALIVE_MS"))
        keepAliveMs = atoi(ms) > 0 ? atoi(ms) : keepAliveMs;

    // The division comes first and drops the remainder: a 1920 x 1080 screen gives 60 * 19 = 1140
    // by 40 * 10 = 400.
    int x = 100, y = 100, w = 60 * (sw / 100), h = 40 * (sh / 100);
    readGeometry(sw, sh, &x, &y, &w, &h);
    // readGeometry limits the size only from above, and a stored zero or negative number would
    // pass. X windows need at least one pixel each way.
    w = std::max(w, 1);
    h = std::max(h, 1);
    char geometry[64];
    snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", w, h, x, y);
    const char *title = appMenuFile.hasTitle ? appMenuFile.title.c_str() : "Tarvel";
    XtVaSetValues(top, XmNgeometry, geometry, XmNtitle, title, XmNiconName, title, nullptr);
    if (XjtIcon *icon = XjtIconCreateFromData(top, (char **)welcomePicture))
        XtVaSetValues(top, XmNiconPixmap, icon->pixmap, XmNiconMask, icon->mask, nullptr);

    AppInstallSignals(withIntQuit);
    AppShowSplash(top);

    appMainWindow = XmCreateMainWindow(top, (char *)"tarvelMainWindow", nullptr, 0);
    XtAddCallback(appMainWindow, XmNhelpCallback, XjtLoadHelp, nullptr);
    appMenuQuit = [] { AppQuit(0); };
    appMenuRunCommand = runCommand;
    Widget bar = AppCreateMenuBar(appMainWindow, appMenuFile, actionTable);
    Window rootWindow = RootWindowOfScreen(screen);
    if (bar) {
        appWindowCascade = XtVaCreateManagedWidget("Window", xmCascadeButtonWidgetClass, bar, XmNmnemonic, static_cast<KeySym>('W'),
                                                   nullptr);
        XWindowAttributes a;
        XGetWindowAttributes(dpy, rootWindow, &a);
        // XSelectInput replaces this client's whole mask for the window, so the events already
        // selected on the root are kept by adding to them.
        XSelectInput(dpy, rootWindow, a.your_event_mask | PropertyChangeMask);
        XjtAddEventHandler(appWindowCascade, (long)rootWindow, PropertyNotify, offsetof(XAnyEvent, window),
                           XjtProcessWindowsInfo, (XtPointer)(long)getpid());
        // The projects manager sets the items' sensitivity as a pulldown maps.
        WidgetList cascades;
        Cardinal count = 0;
        XtVaGetValues(bar, XmNchildren, &cascades, XmNnumChildren, &count, nullptr);
        // Notes the first pulldown found as the file menu, with its number of items at this point.
        // Cascades without a pulldown are passed over.
        for (Cardinal i = 0; i < count; i++) {
            Widget pulldown = nullptr;
            if (XmIsCascadeButton(cascades[i]))
                XtVaGetValues(cascades[i], XmNsubMenuId, &pulldown, nullptr);
            if (!pulldown)
                continue;
            XtAddCallback(pulldown, XmNmapCallback, menuMapped, nullptr);
            if (!appFileMenu) {
                appFileMenu = pulldown;
                XtVaGetValues(pulldown, XmNnumChildren, &appFileMenuCount, nullptr);
            }
        }
        XtManageChild(bar);
    }
    appMainForm = XmCreateForm(appMainWindow, (char *)"tarvelForm", nullptr, 0);
    appToolBar = AppCreateToolBar(appMainForm, actionProcedure);
    appMainFrame = XtVaCreateManagedWidget("tarvelFrame", xmFrameWidgetClass, appMainForm, XmNshadowType,
                                           XmSHADOW_IN, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                           XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    if (appToolBar)
        XtVaSetValues(appMainFrame, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, appToolBar, nullptr);
    else
        XtVaSetValues(appMainFrame, XmNtopAttachment, XmATTACH_FORM, nullptr);
    appMessageArea = createMessageArea(appMainForm);
    XtManageChild(appMessageArea);
    if (appToolBar)
        XjtSetStatusBarForToolBar(appToolBar, appMessageArea);
    XtManageChild(appMainForm);
    XtVaSetValues(appMainWindow, XmNmenuBar, bar, XmNworkWindow, appMainForm, nullptr);
    XjtSetShortHelp(appMessageArea, "Waiting for Varn Server reply...");
    AppInstallProjectsManager();
    AppInstallProjectEditor();
    AppInstallNewProjects();
    appDeleteProjectProc = deleteProjectItem;
    // Called with a null path once the slots are installed and before any entry from the server
    // can arrive.
    if (appProjects.update)
        appProjects.update(nullptr, nullptr, 1, 0, 0, 0, 0);

    // The frame was attached to the form's bottom when it was created, because the message area
    // did not exist yet. Now it ends above that area.
    XtVaSetValues(appMainFrame, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, appMessageArea, nullptr);
    XtManageChild(appMainWindow);
    AppApplyOptions();
    XjtAddDeleteWindowCallback(top, AppWindowClose, nullptr);
    XtAddEventHandler(top, EnterWindowMask, False, AppMainEnterHandler, nullptr);
    XtVaSetValues(top, XmNmappedWhenManaged, False, nullptr);
    // Gives the top level its X window, which the input blocker needs as parent, while the setting
    // above keeps it off the screen.
    XtRealizeWidget(top);
    if (appProjects.focus)
        appProjects.focus();

    // The startup entry's first character is the kind of action and the rest its argument; the
    // emptiness test protects the access to that first character.
    if (!appMenuFile.startup.empty())
        AppMenuDefaultAction(top, (unsigned char)appMenuFile.startup[0], appMenuFile.startup.c_str() + 1);
    AppProgress(True);
    AppCreateBusyCursor(top);
    XSetWindowAttributes attrs;
    attrs.event_mask = KeyPressMask;
    // Key, button and motion events that the blocker does not take would otherwise pass on to its
    // parent, the main window. This mask stops them there.
    attrs.do_not_propagate_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                  PointerMotionMask;
    attrs.cursor = appBusyCursor;
    // An InputOnly window draws nothing, so the main window stays visible beneath it. At twice the
    // screen's size, 3840 x 2160 on a 1920 x 1080 screen, it still covers the window if that grows
    // during the startup.
    appInputBlocker = XCreateWindow(dpy, XtWindow(top), -10, -10, (unsigned)(2 * sw), (unsigned)(2 * sh), 0, 0,
                                    InputOnly, CopyFromParent, CWEventMask | CWDontPropagate | CWCursor, &attrs);
    XMapWindow(dpy, appInputBlocker);
    XFlush(dpy);

    XtAppAddInput(app, appSignalPipe[0], (XtPointer)XtInputReadMask, AppSignalInput, nullptr);
    // Starts the answer timer too, so it comes right before the main loop, which delivers the
    // reply or the timeout that carries the startup on.
    AppVarnConnect();
    XjtAppMainLoop(app);
    exit(0);
}
