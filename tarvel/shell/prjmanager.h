// The projects manager of the main window: the list of the projects that
// the varn server knows and this instance opens, the user's project
// groups (file "Project.groups" in the per-user directory), opening and
// locking projects, and the recent projects of the File menu.
#pragma once

#include <X11/Intrinsic.h>
#include <string>

#include "base/tree.h"
#include "shell.h"
#include "toolkit/icons.h"

// The window of an open project: its top-level shell. Until the project
// editor exists, the project is shown read-only (see projview.cc).
typedef Widget AppProjectWindow;

// What the projects manager asks of the project editor; main fills it in.
// open: opens the project file at path and returns its window, or NULL.
// close: asks the window to close; True when it closed (False: the user
// refused). save: saves it; True on success. show: maps (True) or hides
// (False) the project's windows.
struct AppProjectProcs {
    AppProjectWindow (*open)(Widget parent, const char *path);
    Boolean (*close)(AppProjectWindow window);
    Boolean (*save)(AppProjectWindow window);
    void (*show)(AppProjectWindow window, Boolean on);
    // Closes the window whatever is up, nothing asked (SIGTERM): saved
    // first when SAVE is set and it changed; what could not be saved is
    // said on standard error.
    void (*closeNow)(AppProjectWindow window, Boolean save);
};
extern AppProjectProcs appProjectProcs;

struct ProjectEntry {
    int number;                 // 1-based position in the entries array
    t_node *item;               // the list row, NULL when not shown
    AppProjectWindow window;    // when open in this instance
    char *path;                 // absolute path of the project file
    int access;                 // 2 "r/w", 0 "r/o", other "n/a"
    int locked;
    int userLimit, users;
    int group;                  // group besides "All" (0 none)
    Boolean hidden;
    Boolean openGuard;
    int flagInAll;
    int flagInGroup;            // index of the group it is flagged in, 0 none
};

struct ProjectGroup {
    char *name;
    char **paths;               // a leading "*" marks a flagged path
    int pathCount;
    char *current;              // path of the current entry when left
    int sortColumn;
    Boolean sortAscending;
    int origin;                 // top row
};

struct ProjectsManager {
    Widget form, list, label, groupBox, menuBarButton;
    ProjectEntry **entries;
    int entryCount;
    ProjectEntry *current;
    ProjectGroup **groups;      // NULL-terminated; group 0 is "All"
    int groupCount;
    int currentGroup;
};
extern ProjectsManager *appProjectsManager;

// Operations of AppProjectListUpdate.
enum {
    APP_PL_REGISTER = 1, APP_PL_OPEN = 2, APP_PL_CLOSED = 4, APP_PL_REMOVE = 16, APP_PL_SHOW = 32,
    APP_PL_HIDE = 64
};

// The one way to change the list: register or update, open or raise, mark
// closed, remove, show or hide an entry. The first register call (path
// may be NULL) builds the manager in the frame "tarvelFrame" of parent's
// main window. Returns the entry concerned, or NULL.
ProjectEntry *AppProjectListUpdate(AppProjectWindow window, const char *path, int operation, int access,
                                   int locked, int userLimit, int users);
void AppCreateProjectsManager(Widget frame);
ProjectEntry *AppFindEntry(const char *path);
void AppSelectGroup(const char *name);
int AppAddGroup(const char *name);
void AppGroupAddProject(const char *path);
void AppGroupAddProjectByName(const char *group, const char *path);
void AppGroupRemoveProject(const char *path);
// The main menu's "delete_project" procedure, which the popup's Delete
// runs too; set by the program.
extern XtCallbackProc appDeleteProjectProc;
int AppGetGroupItems(char ***items, int *position);
// The entry a menu acts on: the popup's entry, else the current entry.
ProjectEntry *AppMenuEntry(Widget menu);
// Map callback of the menu bar's pulldowns and of the project popup.
void AppMenuSensitivity(Widget menu, XtPointer, XtPointer);
// Sets the sort state the varn list restore waits for.
extern Boolean appVarnListRestored;

// The groups file. AppReadGroups returns a NULL-terminated array (count in
// *count; NULL and 0 when the file holds no group); AppWriteGroupsFile
// writes groups with the entries' memberships and flags, keeping the old
// file as path".bak"; false when the new file could not be written.
ProjectGroup **AppReadGroups(const char *path, int *count);
bool AppWriteGroupsFile(const char *path, ProjectGroup *const *groups, int groupCount,
                        ProjectEntry *const *entries, int entryCount);
void AppWriteGroups(void);
void AppFreeGroups(void);
std::string AppGroupsPath(void);

// Menu procedures and list actions.
void AppNewGroupProc(Widget, XtPointer, XtPointer);
void AppDeleteGroupProc(Widget, XtPointer, XtPointer);
void AppMoveProjectProc(Widget, XtPointer, XtPointer);
void AppUnlockProject(ProjectEntry *entry);
void AppChangeVisibilityProc(Widget, XtPointer, XtPointer);

// Opening (openproject.cc).
AppProjectWindow AppOpenProjectPath(Widget w, const char *path, Boolean addToGroup);
AppProjectWindow AppLockAndOpenProject(Widget w, const char *path, Boolean addToGroup);
// Locks PATH at the varn server for an open, asking to take over a lock
// whose holder is gone; False (said to the user) when refused.
Boolean AppClaimProjectLock(Widget w, const char *path);
int AppCheckOpenProject(Widget w, const char *path, Boolean ask);
// The resolved form of a project path: under the projects home unless it
// begins with ".", "/" or "~", and ending with ".mak" unless it names a
// plain makefile that exists (or a directory without an N.mak beside it).
std::string AppProjectFilePath(const char *path);
// Shows a message dialog (an OK button) over w and waits for it; with
// TARVEL_PRINT_DIALOGS set its title and text are also printed, for tests
// and scripts. Returns what condit returns.
int AppShowMessageDialog(Widget w, const char *title, int icon, const char *text);
void AppOpenProjectProc(Widget, XtPointer, XtPointer);
void AppCloseProjectProc(Widget, XtPointer, XtPointer);
void AppSaveProjectProc(Widget, XtPointer, XtPointer);

// Recent projects of the File menu (appFileMenu, after its own items).
void AppLoadRecentProjects(void);
void AppAddRecentProject(const char *path);
void AppRemoveRecentProject(const char *path);

// Around the varn server's first list: the list is frozen at its first
// entry; after its last the current group's view (sort, current project,
// top row) comes back.
void AppProjectsFreeze(void);
void AppProjectsRestoreView(void);
// Asks every open project to close; the number that refused. With force
// every project closes without asking, saved first when saveChanged is
// set (AppProjectProcs.closeNow), and the project being opened, if any,
// gives its lock back.
int AppProjectsCloseAll(Boolean saveChanged, Boolean force);
// Gives back the lock of the project whose open is under way, if any (the
// program is ending; the open itself gives up once it sees that).
void AppReleaseOpeningLock(void);
// Moves the keyboard focus to the projects list.
void AppProjectsFocus(void);
// Fills the projects manager's slots of appProjects and the project
// editor's procedures of appProjectProcs.
void AppInstallProjectsManager(void);
extern XjtIcon *appCheckOnIcon, *appCheckOffIcon;
// What the list shows, a row a line: the seven cells (icons named:
// "locked", "visible", "flagged" or "-") and "open" or "closed".
std::string AppProjectListText(void);

// Owns (on) or gives up the selection "_VARN_BUSY" for the widget's shell:
// while owned the shell shows the busy cursor, until a started program
// takes the selection or 3 seconds passed.
void AppSetBusySelection(Widget w, Boolean on);
// Starts command with XjtRunProcess, telling the program the shell's and
// the root window ("_VARN_PARENT_WINDOW", "_VARN_ROOT_WINDOW"): in the
// given environment, or in the private one when environment is NULL.
int AppRunProcess(Widget w, const char *command, char **environment);
// The projects list's column layout and the current group's index, for
// the ini section "Geometry"; both empty without a projects manager.
void AppProjectsGeometry(std::string *layout, std::string *group);
