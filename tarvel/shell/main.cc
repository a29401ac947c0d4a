// tarvel: start-up of the IDE.
//
// main prepares the user's identity, the per-user directory, a private
// environment, the display with the program's options and resources and the
// main window with the menu bar of the menu file, registers with the varn
// server and enters the main loop. The rest of the start-up waits until the
// varn server has answered (AppStartupContinue); when it does not answer
// within the answer time, a dialog offers another port.
#include <Xm/Form.h>
#include <Xm/Frame.h>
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
#include "cmdline.h"
#include "menufile.h"
#include "prjmanager.h"
#include "shell.h"
#include "toolkit/colors.h"
#include "toolkit/desk.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"
#include "varn.h"

Widget appMainWindow;
Widget appMessageArea;
Window appInputBlocker;
Cursor appBusyCursor;
char *appUserName;
std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
const char *appReadyText = "Ready";
Boolean appQuitStarted;

static MenuFile appMenuFile;
// Lives until the process ends (never destroyed, so its entries stay reachable).
static std::vector<char *> &appEnvironment = *new std::vector<char *>;
static XtIntervalId varnAnswerTimer;
static XtInputId varnInputId;
static XtIntervalId keepAliveTimer;
static int varnAnswerMs = 20000;
static int keepAliveMs = 15000;
static char *argProject;

// Signals are only recorded here; the main loop reads the pipe and runs
// the quit procedure (see quit.cc).
int appSignalPipe[2] = {-1, -1};

char **AppEnvironment(void) { return appEnvironment.data(); }

void AppSetEnv(const char *entry)
{
    const char *eq = strchr(entry, '=');
    if (!eq || eq == entry)
        return;
    size_t nameLen = (size_t)(eq - entry) + 1;
    for (char *&e : appEnvironment)
        if (e && strncmp(e, entry, nameLen) == 0) {
            free(e);
            e = strdup(entry);
            return;
        }
    appEnvironment.insert(appEnvironment.end() - 1, strdup(entry));
}

const char *AppGetEnv(const char *name)
{
    size_t n = strlen(name);
    for (char *e : appEnvironment)
        if (e && strncmp(e, name, n) == 0 && e[n] == '=')
            return e + n + 1;
    return nullptr;
}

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

// The words of the options text kept in the ini section "Tarvel Options".
static std::vector<std::string> optionWords()
{
    std::vector<std::string> words;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (!XjtReadIni(appIniPath.c_str(), "Tarvel Options", &keys, &values, &count))
        return words;
    std::string text = count > 0 && values[0] ? values[0] : "";
    for (int i = 0; i < count; i++) {
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

int AppOptionFlag(const char *name)
{
    std::vector<std::string> words = optionWords();
    if (words.empty())
        return -1;
    for (const std::string &w : words)
        if (w == name)
            return 1;
    return 0;
}

long AppOptionNumber(const char *name)
{
    std::vector<std::string> words = optionWords();
    for (size_t i = 0; i + 1 < words.size(); i++)
        if (words[i] == name)
            return strtol(words[i + 1].c_str(), nullptr, 10);
    return 0;
}

void AppSetOptionNumber(const char *name, long value)
{
    std::vector<std::string> words = optionWords();
    std::string text;
    bool set = false;
    for (size_t i = 0; i < words.size(); i++) {
        if (words[i] == name && i + 1 < words.size()) {
            words[++i] = std::to_string(value);
            set = true;
        }
    }
    for (size_t i = 0; i < words.size(); i++)
        text += (i ? " " : "") + words[i];
    if (!set)
        text += (text.empty() ? "" : " ") + std::string(name) + " " + std::to_string(value);
    const char *key = "Options", *val = text.c_str();
    XjtWriteIni(appIniPath.c_str(), "Tarvel Options", &key, &val, 1);
}

// ---------------------------------------------------------------- varn

static void AppStartupContinue(XtPointer, XtIntervalId *);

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

static void AppVarnNotify(const char *path, int mode, int flags, void *, int locked, int limit, int users)
{
    scheduleContinue();
    AppProjectsVarnEntry(path, mode, flags, locked, limit, users);
    if (getenv("TARVEL_PRINT_PROJECTS") && (flags & VARN_LAST)) {
        printf("projects:\n%send of projects\n", AppProjectListText().c_str());
        fflush(stdout);
    }
    if (path && getenv("TARVEL_PRINT_VARN")) {
        printf("varn: %s %d %#x %d\n", path, mode, flags, locked);
        fflush(stdout);
    }
    // The projects manager's list takes these entries once it is built.
}

static void AppVarnAnswerTimeout(XtPointer, XtIntervalId *)
{
    varnAnswerTimer = 0;
    if (xjtTopLevel->core.being_destroyed)
        return;
    if (VarnAnswered()) {
        scheduleContinue();
        return;
    }
    Boolean change = False;
    Boolean yes = XjtShowDialogWithToggle(xjtTopLevel, "Question",
                                          "Varn Server doesn't answer.\nYou can't work without it.",
                                          "Change connection port number", &change, XJT_STD_QUESTION);
    if (appQuitStarted)
        return; // a quit ran meanwhile (a signal): it ends the program
    if (yes && change) {
        char port[21];
        snprintf(port, sizeof port, "%u", appVarnPort);
        if (inputa(xjtTopLevel, "Varn server UDP port:", "Enter port number:", port, 20)) {
            long n = strtol(port, nullptr, 10);
            if (n > 0 && n < 65536) {
                AppVarnDisconnect();
                AppSetOptionNumber("-vspn", n);
                appVarnPort = (uint16_t)n;
                AppVarnConnect();
                return;
            }
        }
    }
    exit(1);
}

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
    varnAnswerTimer = XtAppAddTimeOut(app, (unsigned long)varnAnswerMs, AppVarnAnswerTimeout, nullptr);
}

static void AppVarnKeepAlive(XtPointer, XtIntervalId *)
{
    VarnPing();
    keepAliveTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(xjtTopLevel), (unsigned long)keepAliveMs,
                                     AppVarnKeepAlive, nullptr);
}

// ---------------------------------------------------------------- start-up

static void drain(XtAppContext app)
{
    while (XtAppPending(app) & (XtIMXEvent | XtIMTimer))
        XtAppProcessEvent(app, XtIMXEvent | XtIMTimer);
}

static void AppOpenArgProject(XtPointer path, XtIntervalId *)
{
    if (path)
        AppOpenProjectPath(xjtTopLevel, static_cast<const char *>(path), False);
}

static void AppStartupContinue(XtPointer, XtIntervalId *)
{
    XtAppContext app = XtWidgetToApplicationContext(xjtTopLevel);
    XjtSetShortHelp(appMainWindow, appReadyText);
    drain(app);
    // The ini file as it was at start-up; the quit keeps or restores it.
    if (access(appIniPath.c_str(), F_OK) == 0)
        XjtCopyFile(appIniPath.c_str(), (appIniPath + ".bak").c_str());
    XtVaSetValues(xjtTopLevel, XmNmappedWhenManaged, True, nullptr);
    XtMapWidget(xjtTopLevel);
    XFlush(XtDisplay(xjtTopLevel));
    drain(app);
    XUnmapWindow(XtDisplay(xjtTopLevel), appInputBlocker);
    XFlush(XtDisplay(xjtTopLevel));
    if (!appQuitStarted)
        XtAppAddTimeOut(app, 0, AppOpenArgProject, argProject);
    keepAliveTimer = XtAppAddTimeOut(app, (unsigned long)keepAliveMs, AppVarnKeepAlive, nullptr);
    if (getenv("TARVEL_PRINT_VARN")) {
        printf("start-up complete\n");
        fflush(stdout);
    }
}

// ---------------------------------------------------------------- menus

static void notBuilt(Widget w, XtPointer action, XtPointer)
{
    std::string text = std::string("Not available yet: ") + (action ? (const char *)action + 1 : "");
    XjtSetShortHelp(w, text.c_str());
}

static void quitItem(Widget, XtPointer, XtPointer) { AppQuit(0); }
static void pingItem(Widget, XtPointer, XtPointer) { VarnPing(); }

static const AppAction actionTable[] = {
    {"new_project", notBuilt},      {"open_project", AppOpenProjectProc}, {"close_project", AppCloseProjectProc},
    {"save_project", AppSaveProjectProc}, {"delete_project", notBuilt}, {"project_info", notBuilt},
    {"change_visibility", AppChangeVisibilityProc}, {"import_project", notBuilt}, {"tarvel_quit", quitItem},
    {"new_group", AppNewGroupProc}, {"delete_group", AppDeleteGroupProc}, {"move_project", AppMoveProjectProc},
    {"run", notBuilt},              {"edit", notBuilt},              {"ps", notBuilt},
    {"about_tarvel", notBuilt},     {"set_tarvel_options", notBuilt}, {"set_tools_options", notBuilt},
    {"set_project_options", notBuilt}, {"set_rcs_options", notBuilt}, {"set_environment", notBuilt},
    {"diff_tool", notBuilt},        {"ping_varn_server", pingItem},  {"help_on_window", notBuilt},
    {"view_tutorials", notBuilt},   {"features", notBuilt},          {"help_on_index", notBuilt},
    {"help_on_welcome", notBuilt},  {"help_on_license", notBuilt},   {"help_on_version", notBuilt},
    {nullptr, nullptr},
};

// Starts a menu command with the private environment in a process group
// of its own, which is ended when the main window goes.
static void runCommand(Widget, const char *command)
{
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execle("/bin/sh", "sh", "-c", command, (char *)nullptr, AppEnvironment());
        _exit(127);
    }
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
    int status = AppPreScan(argc, argv, &seen, stdout);
    if (status >= 0)
        exit(status);

    appHomeDir = xjtHOME ? xjtHOME : "/";
    appProjectsHome = appHomeDir;
    std::string ownDir = appHomeDir + "/.tarvel";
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
        rootWarning = "TARVEL environment variable is not set.\nPlease set it to the root installation directory of "
                      "Tarvel or\nrun the IDE using the \"tarvel\" script.";
        AppSetEnv(("TARVEL=" + appProjectsHome).c_str());
        appInstallRoot = appProjectsHome;
    } else {
        appInstallRoot = root;
    }
    const char *path = getenv("PATH");
    if (!path || !strstr(path, appInstallRoot.c_str()))
        AppSetEnv(("PATH=" + appInstallRoot + (path ? ":" + std::string(path) : "")).c_str());
    xargc = argc;
    xargv = argv;

    // SIGINT and SIGQUIT are left alone when they were ignored at start.
    Boolean withIntQuit = signal(SIGQUIT, SIG_IGN) != SIG_IGN;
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
    status = AppParseMenuFile(menu, argv[0], menuPath.c_str(), &appMenuFile, stderr);
    fclose(menu);
    if (status)
        exit(status);
    appReadyText = appMenuFile.status.empty() ? "Ready" : appMenuFile.status.c_str();

    XtSetLanguageProc(nullptr, nullptr, nullptr);
    XjtSetConverters();
    XtAppContext app;
    Widget top = XtVaOpenApplication(&app, "Tarvel", appOptions, appOptionCount, &argc, argv, appFallbackResources,
                                     applicationShellWidgetClass, XmNdeleteResponse, XmDO_NOTHING,
                                     XmNuseAsyncGeometry, True, XtNwaitForWm, False, XtNwmTimeout, 0,
                                     XmNmappedWhenManaged, False, nullptr);
    XtGetApplicationResources(top, appResources, appResourceTable, appResourceCount, nullptr, 0);
    XjtInitialize(app, top);
    XSetErrorHandler(AppXErrorHandler);
    appPrevWarningHandler = XtAppSetWarningHandler(app, AppWarningFilter);
    if (AppCheckUnknownOptions(argc, argv, stdout))
        exit(1);
    argProject = argc > 1 ? argv[1] : nullptr;
    if (rootWarning)
        XjtShowStdDialog(top, "Warning", rootWarning, XJT_STD_WARNING);

    if (seen & APP_SAW_VARN_SERVER)
        appVarnPort = (uint16_t)appResources->varnServerPort;
    else if (long port = AppOptionNumber("-vspn"); port > 0 && port < 65536)
        appVarnPort = (uint16_t)port;
    if (const char *ms = getenv("TARVEL_VARN_ANSWER_MS"))
        varnAnswerMs = atoi(ms) > 0 ? atoi(ms) : varnAnswerMs;
    if (const char *ms = getenv("TARVEL_VARN_KEEPALIVE_MS"))
        keepAliveMs = atoi(ms) > 0 ? atoi(ms) : keepAliveMs;

    // Geometry: the ini section "Geometry" over the defaults, kept on screen.
    Screen *screen = XtScreen(top);
    int sw = WidthOfScreen(screen), sh = HeightOfScreen(screen);
    int x = 100, y = 100, w = 60 * (sw / 100), h = 40 * (sh / 100);
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (XjtReadIni(appIniPath.c_str(), "Geometry", &keys, &values, &count)) {
        for (int i = 0; i < count; i++) {
            int v = atoi(values[i]);
            if (!strcasecmp(keys[i], "x"))
                x = v;
            else if (!strcasecmp(keys[i], "y"))
                y = v;
            else if (!strcasecmp(keys[i], "width"))
                w = v;
            else if (!strcasecmp(keys[i], "height"))
                h = v;
            else if (!strcasecmp(keys[i], "Version"))
                appResources->iniVersion = v;
            free(keys[i]);
            free(values[i]);
        }
        free(keys);
        free(values);
    }
    w = std::min(std::max(w, 1), sw);
    h = std::min(std::max(h, 1), sh);
    x = std::min(std::max(x, 0), sw);
    y = std::min(std::max(y, 0), sh);
    char geometry[64];
    snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", w, h, x, y);
    const char *title = appMenuFile.hasTitle ? appMenuFile.title.c_str() : "Tarvel";
    XtVaSetValues(top, XmNgeometry, geometry, XmNtitle, title, XmNiconName, title, nullptr);

    AppInstallSignals(withIntQuit);

    appMainWindow = XmCreateMainWindow(top, (char *)"tarvelMainWindow", nullptr, 0);
    appMenuQuit = [] { AppQuit(0); };
    appMenuRunCommand = runCommand;
    Widget bar = AppCreateMenuBar(appMainWindow, appMenuFile, actionTable);
    XtManageChild(bar);
    Widget form = XmCreateForm(appMainWindow, (char *)"tarvelForm", nullptr, 0);
    appMessageArea = XjtCreateMessageArea(form);
    XtVaSetValues(appMessageArea, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget frame = XtVaCreateManagedWidget("tarvelFrame", xmFrameWidgetClass, form, XmNshadowType, XmSHADOW_IN,
                                           XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                           XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                           XmATTACH_WIDGET, XmNbottomWidget, appMessageArea, nullptr);
    (void)frame;
    XtManageChild(appMessageArea);
    XtManageChild(form);
    XtVaSetValues(appMainWindow, XmNmenuBar, bar, XmNworkWindow, form, nullptr);
    appProjectProcs.open = AppShowProjectReadOnly;
    AppProjectListUpdate(nullptr, nullptr, APP_PL_REGISTER, 0, 0, 0, 0);
    AppInstallMenuSensitivity(bar);
    XtManageChild(appMainWindow);
    XjtSetShortHelp(appMainWindow, "Waiting for Varn Server reply...");
    XjtAddDeleteWindowCallback(top, AppWindowClose, nullptr);
    XtRealizeWidget(top);

    if (!appMenuFile.startup.empty())
        AppMenuDefaultAction(top, (unsigned char)appMenuFile.startup[0], appMenuFile.startup.c_str() + 1);
    Display *dpy = XtDisplay(top);
    if (!xjtWaitCursor)
        xjtWaitCursor = XCreateFontCursor(dpy, XC_watch);
    appBusyCursor = xjtWaitCursor;
    XSetWindowAttributes attrs;
    attrs.event_mask = KeyPressMask;
    attrs.do_not_propagate_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                  PointerMotionMask;
    attrs.cursor = appBusyCursor;
    appInputBlocker = XCreateWindow(dpy, XtWindow(top), -10, -10, (unsigned)(2 * sw), (unsigned)(2 * sh), 0, 0,
                                    InputOnly, CopyFromParent, CWEventMask | CWDontPropagate | CWCursor, &attrs);
    XMapWindow(dpy, appInputBlocker);
    XFlush(dpy);

    XtAppAddInput(app, appSignalPipe[0], (XtPointer)XtInputReadMask, AppSignalInput, nullptr);
    AppVarnConnect();
    XjtAppMainLoop(app);
    exit(0);
}
