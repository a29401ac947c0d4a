// The application shell's process-wide state and procedures shared by its
// parts (start-up, quit, the read-only project view).
#pragma once

#include <X11/Intrinsic.h>
#include <string>

extern Widget appMainWindow;
extern Widget appMessageArea;
extern Window appInputBlocker;
extern Cursor appBusyCursor;
extern char *appUserName;
extern std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
extern const char *appReadyText;
extern Boolean appQuitStarted;

// Private environment ("NAME=value" entries, NULL-terminated).
char **AppEnvironment(void);
void AppSetEnv(const char *entry);
const char *AppGetEnv(const char *name);

// Configuration lookup: the per-user directory, then the installation
// root. Empty when neither holds the file (the working directory is never
// searched).
std::string AppFindConfigFile(const char *name);

// The option text of the ini section "Tarvel Options": the value of a flag
// option (1 on, 0 off, -1 unknown) and of a numeric one (0 when unset).
int AppOptionFlag(const char *name);
long AppOptionNumber(const char *name);
void AppSetOptionNumber(const char *name, long value);

// Ends the program: 0 the quit action, -1 the window manager's close, a
// signal number, or an X error code while appFatalFlag is set.
void AppQuit(int reason);
extern Boolean appFatalFlag;

void AppVarnConnect(void);
void AppVarnDisconnect(void);

// Shows the project read-only in a window of its own; returns its shell.
Widget AppShowProjectReadOnly(Widget parent, const char *path);
