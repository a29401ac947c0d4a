// The application shell's process-wide state and procedures shared by its
// parts (start-up, quit, the read-only project view), and the procedure
// slots through which start-up and quit reach the tool configuration and
// the projects manager.
#pragma once

#include <X11/Intrinsic.h>
#include <string>

#include "toolkit/idecfg.h"

extern Widget appMainWindow;
extern Widget appMainForm;    // "tarvelForm", the main window's work area
extern Widget appMainFrame;   // "tarvelFrame": the projects manager goes in it
extern Widget appToolBar;     // none when the tool bar could not be built
extern Widget appMessageArea;
extern Widget appWindowCascade; // the menu bar's "Window" cascade
extern Widget appFileMenu;      // the first pulldown of the menu bar, and
extern int appFileMenuCount;    // the number of its own items
extern Window appInputBlocker;
extern Cursor appBusyCursor;
extern char *appUserName;
extern std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
extern const char *appReadyText;
extern Boolean appQuitStarted;
extern Boolean appProjectOpenGuard;
// Patterns of a project's own files, NULL-terminated; built at the end of
// the start-up.
extern const char *const *appProjectFilePatterns;

// Private environment ("NAME=value" entries, NULL-terminated).
char **AppEnvironment(void);
void AppSetEnv(const char *entry);
const char *AppGetEnv(const char *name);
// Replaces the private environment by copies of ENTRIES (NULL-terminated).
void AppReplaceEnvironment(char *const *entries);

// Configuration lookup: the per-user directory, then the installation
// root. Empty when neither holds the file (the working directory is never
// searched).
std::string AppFindConfigFile(const char *name);

// ---------------------------------------------------------------- options
// The IDE's own options live in the options tool of the configuration root
// (pages General, Appearance, Helpers, Project, Tags, Log) and the
// project-defaults tool (Project, Tags, Log), read everywhere by option text.
//
// Creates the configuration root when missing and both tools: the options
// tool from its template with TARVEL_DEFAULT_OPTIONS over it, the version
// control back ends' options, the project-defaults tool; then the ini
// section "Tarvel Options" (one entry: the whole option string; else one
// entry a page, named by the page).
void AppCreateOptionsTools(void);
void AppLoadOptions(void); // the same, for the callers of old
// A new copy of the options tool's or the project-defaults tool's template
// (IDECfgFreeTool).
IDECfgTool *AppNewOptionsTool(Boolean projectDefaults);
// The project-defaults tool takes the Project, Tags and Log pages of the
// options tool (where "Project Defaults..." edits them).
void AppSyncProjectDefaults(void);
// Frees both tools (the quit, after the options were written).
void AppFreeOptionsTools(void);
// The running projects home and server ports into -home, -espn, -vspn.
void AppStoreServerOptions(void);
// Whether the server ports TOOL holds (its current -espn and -vspn texts)
// are ports, 1 to 65535; when one is not, tells the user over PARENT and
// gives False. True for a tool without them.
Boolean AppCheckServerPorts(Widget parent, IDECfgTool *tool);
// Whether KEY is the option of a server port: its field takes any text,
// which AppCheckServerPorts then judges, naming what was typed.
Boolean AppIsServerPortOption(const char *key);
// Whether the options dialog has been shown (AppStoreServerOptions runs
// before applying the options until it has).
Boolean AppOptionsDialogShown(void);
void AppSetOptionsDialogShown(void);
// 1 on, 0 off, -1 when there is no options tool.
int AppOptionFlag(const char *name);
void AppSetOptionFlag(const char *name, Boolean on);
// The value of a numeric option, 0 when unset.
long AppOptionNumber(const char *name);
void AppSetOptionNumber(const char *name, long value);
// The value of a text option, "" when unset.
std::string AppOptionText(const char *name);
void AppSetOptionText(const char *name, const char *text);
// The options tool's whole option string.
std::string AppOptionsString(void);
// Writes the ini section "Tarvel Options" (one key a page) through a
// temporary file renamed into place; on failure the old file stays, the
// user is told, and the result is False.
Boolean AppWriteOptions(void);
// Applies the options to the running program: projects home, ports,
// editor choice, menu bar ("Show Menu Bar" button while it is off), tool
// bar, message area, tool tips, button-1 drag, external debugger; "-sp" at
// most 9.
void AppApplyOptions(void);
// The "Show Menu Bar" button's procedure: the menu bar back, -mb on.
void AppShowMenuBarAgain(void);
// True when the screen's resources say "enableBtn1Transfer" is
// "BUTTON2_TRANSFER".
Boolean AppBtn1TransferIsOn(void);
extern Boolean appCrispMode;       // the editor choice "CRiSP"
extern std::string appExtDebugger; // the running external debugger command

// ---------------------------------------------------------------- tools
// The tool configuration (tarvel.cnf) as start-up and quit use it. Each
// slot is filled by the tool configuration when it is built in; an empty
// slot is skipped.
struct AppToolConfigProcs {
    // Reads the tool configuration file at path (start-up).
    void (*read)(const char *path);
    // Sets up the file types for the installation root; 1 on failure (the
    // start-up then quits with status 1).
    int (*setupFileTypes)(const char *root);
    // The global tools in file order and their count.
    IDECfgTool **(*tools)(int *count);
    // Frees the tool configuration (quit).
    void (*free)(void);
};
extern AppToolConfigProcs appToolConfig;

// The ini sections "Tool Commands", "Tools" and "Tool Options Symbolic
// Names" applied to tools at start-up.
void AppApplyToolSections(const char *iniPath, IDECfgTool **tools, int count);
// Writes "Tools" (each tool's option string) and "Tool Commands" (each
// tool's own command) for the quit.
void AppWriteToolsSections(const char *iniPath, IDECfgTool **tools, int count);
// Writes the section with one key per division name, the division's option
// string as value, atomically; 1 on success, 0 when the file was left as it
// was.
int AppWriteToolSection(const char *iniPath, const char *section, IDECfgTool *tool);

// ---------------------------------------------------------------- projects
// What the ini section "Geometry" said about the projects list; the
// projects manager reads it when it builds the list and when the varn
// server's list has arrived.
struct AppSavedListState {
    std::string layout;        // "Project List Layout", "" when none
    int sortColumn = -1;       // "Project List Sorting", -1 when none
    Boolean sortAscending = True;
    int origin = 0;            // "List Origin"
    std::string currentProject;
    int currentGroup = 0;
};
extern AppSavedListState appSavedList;
extern Boolean appWelcomeFlag; // show the welcome window

// The projects manager as start-up, the varn notifications and the quit
// use it; filled by the projects manager when it is built in.
struct AppProjectsProcs {
    // The project list operation: 1 register (no path: create the manager
    // in appMainFrame), 2 open, 4 closed, 16 remove, 32 show, 64 hide.
    void (*update)(void *window, const char *path, int operation, int mode, int locked, int limit, int users);
    // The new-project flow for a path that names no project file.
    void (*newProject)(const char *path);
    // Around the varn server's first list: the list is frozen at its first
    // entry; after its last the current group's saved view is restored.
    void (*freeze)(void);
    void (*restoreView)(void);
    // Asks every open project to close, in list order; the number that
    // refused. With force (SIGTERM) no project asks or refuses: changed
    // ones are saved first when saveChanged is set, what could not be
    // saved is said on standard error, and the project being opened gives
    // its lock back.
    int (*closeAll)(Boolean saveChanged, Boolean force);
    // Writes the project groups file and frees the groups.
    void (*writeGroups)(void);
    // The list's column layout and the current group's index, for the
    // ini section "Geometry".
    std::string (*layout)(void);
    int (*currentGroup)(void);
    // Moves the keyboard focus to the projects list.
    void (*focus)(void);
    // Sets the sensitivity of the items of a menu bar pulldown as it maps.
    void (*menuSensitivity)(Widget pulldown);
};
extern AppProjectsProcs appProjects;

// ---------------------------------------------------------------- version control
// Loads the version-control back ends once (AppLoadRcOptions keeps the
// options tool they give).
void AppLoadRcOptions(void);
extern IDECfgTool *appRcOptionsTool;
// Options > Revision Control...: the back ends' command templates, a page
// each, over W's window; edits are used by the actions from then on.
void AppShowRcOptions(Widget w);
// Closes that window when it is up and frees the tool (quit).
void AppFreeRcOptions(void);

// ---------------------------------------------------------------- small windows
// The message area's progress bar: starts (on) or stops it.
void AppProgress(Boolean on);
// The splash window of the start-up; closed by its button or when the
// start-up is complete.
void AppShowSplash(Widget top);
void AppCloseSplash(void);
void AppShowWelcome(Widget parent);
// Empties the per-user temporary directory unless another instance is
// registered on the display; true when it was emptied.
Boolean AppEmptyTmpDir(Widget w);
// The about box and the help menu's pages (menu procedures).
void about_tarvel(Widget w, XtPointer, XtPointer);
void view_tutorials(Widget w, XtPointer, XtPointer);
void help_on_window(Widget w, XtPointer, XtPointer);
void features(Widget w, XtPointer, XtPointer);
void help_on_index(Widget w, XtPointer, XtPointer);
void help_on_welcome(Widget w, XtPointer, XtPointer);
void help_on_license(Widget w, XtPointer, XtPointer);
void help_on_version(Widget w, XtPointer, XtPointer);
// The client control panel of this process (created once).
Widget AppCreateControlPanel(Widget w);
void AppShowControlPanel(Widget w);

// The progress bar's slider: clamps position into a bar of width (slider
// size and margin given), stores it and the direction (2 back, 3 forward)
// and returns the position of the next step.
enum { APP_SLIDER_BACK = 2, APP_SLIDER_FORWARD = 3 };
int AppProgressMove(int position, int width, int slider, int margin, short *stored, unsigned char *direction);

// ---------------------------------------------------------------- quit
// Ends the program: 0 the quit action, -1 the window manager's close, a
// signal number, or an X error code while appFatalFlag is set.
void AppQuit(int reason);
extern Boolean appFatalFlag;

void AppVarnConnect(void);
void AppVarnDisconnect(void);
void AppMainEnterHandler(Widget w, XtPointer, XEvent *event, Boolean *);

// The Tools Binding window for an open project (1 when its tools changed),
// and the main window's menu procedure for the menu's project entry.
struct ProjectWindow;
int AppProjectToolsBinding(struct ProjectWindow *window);
void AppToolsBindingProc(Widget w, XtPointer, XtPointer);

// Puts the project editor into the projects manager's slots: projects open
// in project windows.
void AppInstallProjectEditor(void);
