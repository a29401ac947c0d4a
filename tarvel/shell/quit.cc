// The quit procedure, the signal handling and the X error handler.
//
// Signal handlers and the X error handler only record what happened, in a
// pipe that the main loop watches; the quit question and the orderly
// shut-down run from the main loop. A SIGTERM (a log-out, a system
// shut-down) ends the program whatever is up: a message box up goes, a
// quit under way is taken over, no box waits for an answer (what they
// would say goes to standard error), the changed projects are saved where
// they can be and every project is closed. A SIGSEGV saves nothing: the
// default action is restored and the signal raised again, so a crash ends
// as one.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/ini.h"
#include "shell.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winreg.h"
#include "toolkit/winstate.h"

extern int appSignalPipe[2];
Boolean appFatalFlag;
XtErrorHandler appPrevWarningHandler;

static Boolean appQuitRunning;
static Boolean intQuitHandled;
static volatile sig_atomic_t pendingXError;

static void recordSignal(int sig)
{
    int saved = errno;
    unsigned char byte = (unsigned char)sig;
    if (write(appSignalPipe[1], &byte, 1) < 0) {
        // The pipe is full: signals are already waiting to be handled.
    }
    errno = saved;
}

static void crash(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

static void handle(int sig, void (*proc)(int))
{
    struct sigaction sa{};
    sa.sa_handler = proc;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void AppInstallSignals(Boolean withIntQuit)
{
    if (pipe2(appSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        perror("pipe");
        exit(1);
    }
    intQuitHandled = withIntQuit;
    if (withIntQuit) {
        handle(SIGQUIT, recordSignal);
        handle(SIGINT, recordSignal);
    }
    handle(SIGTERM, recordSignal);
    handle(SIGHUP, recordSignal);
    handle(SIGSEGV, crash);
}

// The main loop's end of the pipe: one byte a signal, 0 for an X error.
void AppSignalInput(XtPointer, int *fd, XtInputId *)
{
    unsigned char byte;
    while (read(*fd, &byte, 1) == 1) {
        if (byte == 0) {
            int code = pendingXError;
            pendingXError = 0;
            appFatalFlag = True;
            AppQuit(code);
            appFatalFlag = False;
        } else {
            AppQuit(byte);
        }
    }
}

static void AppExitNow(XtPointer, XtIntervalId *) { exit(0); }

static void AppQuitFinish(XtPointer, XtIntervalId *)
{
    XtAppContext app = XtWidgetToApplicationContext(xjtTopLevel);
    XtAppSetExitFlag(app);
    XjtAppExitFlag = True;
    XtDestroyWidget(xjtTopLevel);
    XtAppAddTimeOut(app, 0, AppExitNow, nullptr);
}

static void writeGeometry()
{
    if (!XtWindow(xjtTopLevel))
        return;
    Dimension w = 0, h = 0;
    XtVaGetValues(xjtTopLevel, XmNwidth, &w, XmNheight, &h, nullptr);
    short x = 0, y = 0;
    XjtGetWMCoords(xjtTopLevel, &x, &y);
    std::vector<std::string> keys = {"Version", "x", "y", "width", "height"};
    std::vector<std::string> values = {"2013", std::to_string(x), std::to_string(y), std::to_string(w),
                                       std::to_string(h)};
    if (appProjects.layout) {
        keys.push_back("Project List Layout");
        values.push_back(appProjects.layout());
    }
    if (appProjects.currentGroup) {
        keys.push_back("Current Group");
        values.push_back(std::to_string(appProjects.currentGroup()));
    }
    keys.push_back("Welcome");
    values.push_back(appWelcomeFlag ? "yes" : "no");
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); i++) {
        k.push_back(keys[i].c_str());
        v.push_back(values[i].c_str());
    }
    XjtDeleteIni(appIniPath.c_str(), "Geometry", nullptr, nullptr);
    XjtWriteIni(appIniPath.c_str(), "Geometry", k.data(), v.data(), (int)k.size());
}

// Keeps the settings just written (-save on) or puts back the ini file of
// the start (-save off), with the restored "-save" word blanked out.
static void handleIniBackup()
{
    std::string backup = appIniPath + ".bak";
    int save = AppOptionFlag("-save");
    if (save < 0)
        return;
    if (save) {
        unlink(backup.c_str());
        return;
    }
    if (rename(backup.c_str(), appIniPath.c_str()) != 0)
        return;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (!XjtReadIni(appIniPath.c_str(), "Tarvel Options", &keys, &values, &count))
        return;
    for (int i = 0; i < count; i++) {
        std::string value = values[i] ? values[i] : "";
        for (size_t at = 0; (at = value.find("-save", at)) != std::string::npos; at += 5) {
            size_t end = at + 5;
            if ((at == 0 || value[at - 1] == ' ' || value[at - 1] == '\t') &&
                (end == value.size() || value[end] == ' ' || value[end] == '\t')) {
                value.replace(at, 5, "     ");
                const char *k = keys[i], *v = value.c_str();
                XjtWriteIni(appIniPath.c_str(), "Tarvel Options", &k, &v, 1);
                break;
            }
        }
    }
    for (int i = 0; i < count; i++) {
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
}

// What every shut-down does once the projects are closed: the groups and
// the ini sections written, the varn server left, the configuration
// freed; the program ends from a timer, once the toolkit is back in a loop.
static void finishQuit()
{
    if (appProjects.writeGroups)
        appProjects.writeGroups();
    AppWriteOptions();
    writeGeometry();
    if (appToolConfig.tools) {
        int count = 0;
        IDECfgTool **tools = appToolConfig.tools(&count);
        AppWriteToolsSections(appIniPath.c_str(), tools, count);
    }
    XtRemoveEventHandler(xjtTopLevel, EnterWindowMask, False, AppMainEnterHandler, nullptr);
    AppProgress(False);
    AppVarnDisconnect();
    handleIniBackup();
    AppFreeRcOptions();
    AppFreeOptionsTools();
    if (appToolConfig.free)
        appToolConfig.free();
    XjtDestroyWindowProperty(xjtTopLevel, getpid());
    AppEmptyTmpDir(xjtTopLevel);
    XtAppAddTimeOut(XtWidgetToApplicationContext(xjtTopLevel), 0, AppQuitFinish, nullptr);
    appQuitStarted = True;
    appQuitRunning = False;
}

// SIGTERM's shut-down, also from inside a box's loop or a quit under way:
// nothing may wait. The box up goes (its caller sees no answer), no box
// waits from now on, the changed projects are saved when -save_on_term is
// on, and every project closes; what could not be saved is said on
// standard error.
static void terminate()
{
    appQuitRunning = True;
    xjtConditToStderr = True;
    xjtConditUnanswered = True;
    del_condit();
    if (appProjects.closeAll)
        appProjects.closeAll(AppOptionFlag("-save_on_term") > 0, True);
    finishQuit();
}

void AppQuit(int reason)
{
    Display *dpy = xjtTopLevel ? XtDisplay(xjtTopLevel) : nullptr;
    if (dpy) {
        XUngrabServer(dpy);
        XUngrabPointer(dpy, CurrentTime);
        XUngrabKeyboard(dpy, CurrentTime);
    }
    bool isSignal = reason > 0 && !appFatalFlag;
    if (isSignal)
        signal(reason, SIG_DFL);
    if (appQuitStarted)
        return;
    if (isSignal && reason == SIGTERM) {
        terminate();
        return;
    }
    if (appQuitRunning)
        return;
    appQuitRunning = True;
    bool intQuit = isSignal && (reason == SIGINT || reason == SIGQUIT);
    if (intQuit)
        signal(reason, SIG_IGN);
    if (dpy && XtWindow(xjtTopLevel))
        XMapRaised(dpy, XtWindow(xjtTopLevel));

    if (reason != 0) {
        std::string first;
        if (appFatalFlag) {
            char text[8192];
            XGetErrorText(dpy, reason, text, sizeof text);
            first = std::string("Tarvel received XLib message ^b`") + text + "'^b.\n";
        } else if (isSignal) {
            first = std::string("Tarvel received signal ^b`") + strsignal(reason) + "'^b.\n";
        }
        std::string question = first + "Are you sure you want to quit?";
        int answer = reason == -1 ? condit(xjtTopLevel, "Quit", XJT_CONDIT_QUESTION, question.c_str(), nullptr, 0, 1, 1)
                                  : condit(xjtTopLevel, "Quit", XJT_CONDIT_QUESTION, question.c_str(),
                                           "Yes\0No\0Emergency exit", 3, 1, 3);
        if (appQuitStarted)
            return; // a SIGTERM ended the program meanwhile
        if (answer == 3 && reason != -1) {
            XjtDestroyWindowProperty(xjtTopLevel, getpid());
            AppVarnDisconnect();
            exit(0);
        }
        if (answer != 1) {
            appQuitRunning = False;
            if (intQuit) {
                handle(reason, recordSignal);
            }
            return;
        }
        XjtDestroyWindowProperty(xjtTopLevel, getpid());
    }
    if (dpy && XtWindow(xjtTopLevel) && appBusyCursor) {
        XDefineCursor(dpy, XtWindow(xjtTopLevel), appBusyCursor);
        XSync(dpy, False);
    }
    if (appProjects.closeAll) {
        int refused = appProjects.closeAll(False, False);
        if (appQuitStarted)
            return; // a SIGTERM during a project's question ended the program
        if (refused > 0) {
            if (dpy && XtWindow(xjtTopLevel))
                XUndefineCursor(dpy, XtWindow(xjtTopLevel));
            appQuitRunning = False;
            return;
        }
    }
    finishQuit();
}

void AppWindowClose(Widget, XtPointer, XtPointer)
{
    appFatalFlag = False;
    AppQuit(-1);
}

// Makes no X requests: prints the error and leaves the question to the
// main loop.
int AppXErrorHandler(Display *dpy, XErrorEvent *event)
{
    if (appFatalFlag || pendingXError || (xjtTopLevel && xjtTopLevel->core.being_destroyed))
        return 0;
    if ((event->error_code == BadWindow && event->request_code == 3) ||   // GetWindowAttributes
        (event->error_code == BadDrawable && event->request_code == 14))  // GetGeometry
        return 0;
    char text[8192], title[256];
    XGetErrorText(dpy, event->error_code, text, sizeof text);
    XGetErrorDatabaseText(dpy, "XlibMessage", "XError", "X Error", title, sizeof title);
    fprintf(stderr, "%s:  %s\n\n", title, text);
    fflush(stderr);
    pendingXError = event->error_code ? event->error_code : 1;
    unsigned char byte = 0;
    if (write(appSignalPipe[1], &byte, 1) < 0) {
        // Already one waiting.
    }
    return 0;
}

void AppWarningFilter(String message)
{
    const char *at = message;
    while ((at = strstr(at, "rror")) != nullptr) {
        if (at > message && (at[-1] == 'E' || at[-1] == 'e')) {
            if (appPrevWarningHandler)
                appPrevWarningHandler(message);
            return;
        }
        at++;
    }
}
