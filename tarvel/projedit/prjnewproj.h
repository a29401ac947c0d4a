/* New and imported projects: the new-project and import-project dialogs
 * with the project options they share, and the creation of a new project
 * with its window.
 */
#ifndef TARVEL_PROJEDIT_PRJNEWPROJ_H
#define TARVEL_PROJEDIT_PRJNEWPROJ_H

#include "prjwin.h"
#include "toolkit/desk.h"

#include <string>
#include <vector>

/* What the dialogs need of the projects manager and the options dialogs;
   the program fills it in (each slot may stay NULL). */
struct PrjNewProjectProcs {
    /* The projects manager's groups (XtMalloc'd array of XtMalloc'd
       names) and the selected position (1-based, 0 none); the count. */
    int (*groupItems)(char ***items, int *position);
    /* Adds the group when it is new and selects it. */
    void (*chooseGroup)(const char *name);
    /* The IDE options desk on its "Project" page; 1 when confirmed (the
       options are applied then). */
    int (*showProjectOptions)(Widget parent);
    /* The projects manager's list: registers PATH's open WINDOW (flags
       129, read-write), or removes PATH (WINDOW NULL). */
    void (*registerProject)(ProjectWindow *window, const char *path);
    /* Adds PATH to the projects manager's current group. */
    void (*addToGroup)(const char *path);
    /* Opens an existing project file (locked first) as the create command
       does: BACKEND (NULL none) and its OPTIONS as chosen in the dialog
       for a makefile that names none, the nodes it collects placed under
       revision control. The window or NULL. */
    ProjectWindow *(*openExisting)(Widget parent, const char *path, const char *backend, const char *options);
    /* The revision-control back ends by name, beyond prjRcProcs: the
       label that replaces "Create project subdirectory:" (NULL none); 1
       when the back end keeps its own work area (no stable/work layout);
       1 when it can create or import a project; its current options
       (else its defaults; XtFree). */
    const char *(*newProjectLabel)(const char *backend);
    Boolean (*ownWorkArea)(const char *backend);
    Boolean (*canCreate)(const char *backend);
    Boolean (*canImport)(const char *backend);
    char *(*currentOptions)(const char *backend);
    /* Creates the repository of the new project of WINDOW: the project
       NAME in the relative directory RELATIVE below BASE; PATTERNS the
       ";"-joined exclude filters. 0 on success, else *MESSAGE (XtFree,
       may stay NULL) tells why. */
    int (*createRepository)(ProjectWindow *window, const char *backend, const char *options, const char *name,
                            const char *base, const char *relative, const char *patterns, char **message);
    /* The filter list of a makefile selection: the file type "MAKEFILE"'s
       filter, then the project files (XtFree). */
    char *(*makefileFilter)(void);
};
extern PrjNewProjectProcs prjNewProjectProcs;

/* ---- items of the dialogs' desks (prjnewproj.cc) ------------------------ */

/* The text widget of an edit field, its text, and setting it (cursor at
   the end). */
Widget PrjDeskText(XjtDeskItem *item);
std::string PrjDeskFieldText(XjtDeskItem *item);
void PrjDeskSetFieldText(XjtDeskItem *item, const std::string &value);
/* Focuses the field, selecting its whole text with SELECTALL. */
void PrjDeskFocus(XjtDeskItem *item, bool selectAll);
/* Sets a label widget's text. */
void PrjDeskSetLabel(Widget label, const char *text);
/* Shows entry CHOSEN (1-based) of an option menu. */
void PrjDeskSelectOption(XjtDeskItem *item, int chosen);
/* Shows or hides an item (its place stays). */
void PrjDeskShow(XjtDeskItem *item, bool on);
/* Return in the field FROM moves on to NEXT (NULL: the default button). */
void PrjDeskChain(XjtDeskItem *from, Widget next);
/* The field's typed characters pass XjtTextVerifyCallback with FLAGS. */
void PrjDeskVerify(XjtDeskItem *item, long flags);
/* "None" and the names of the loaded back ends. */
std::vector<std::string> PrjBackendNames();

/* The description area: a toggle that shows or hides "Author:",
   "Description:" and "Comments:". */
struct PrjDescriptionArea {
    XjtDeskItem *toggle = nullptr, *authorField = nullptr, *descriptionField = nullptr, *commentsField = nullptr;
    int state[1] = {0};
    std::vector<char> authorBuf, descriptionBuf, commentsBuf;
    /* Makes the items at Y (hidden) with their first texts. */
    void create(XjtDesk *desk, float y, const std::string &author, const std::string &description,
                const std::string &comments);
    void show(bool on);
    /* Shows or hides the fields as the toggle now says. */
    void follow();
};

/* ---- the project options the dialogs share (prjnewproj.cc) -------------- */

/* The saved "Project", "Tags" and "Log" divisions of the IDE options while
   a dialog is up. */
struct PrjSavedProjectOptions {
    IDECfgDivision *divisions[3] = {nullptr, nullptr, nullptr};
    char *saved[3] = {nullptr, nullptr, nullptr};
    int projectIndex = 0;
};
/* Saves the three divisions of the IDE options tool, hides the first two
   items of "Project" and "Tags", loads TOOL's explicit options into them
   and the saved strings into TOOL. */
void PrjPrepareProjectOptions(IDECfgTool *tool, PrjSavedProjectOptions *saved);
/* Gives each division its saved settings back and frees the strings. */
void PrjRestoreProjectOptions(PrjSavedProjectOptions *saved);
/* A copy of the IDE's project defaults for a dialog (IDECfgFreeTool). */
IDECfgTool *PrjNewDialogTool(void);
/* A copy of TOOL carrying its options as explicit options string
   (IDECfgFreeTool); NULL for no TOOL. */
IDECfgTool *PrjCopyWithOptions(IDECfgTool *tool);
/* Options...: the IDE options desk on its "Project" page; when confirmed,
   the three divisions' strings become TOOL's options and explicit options
   string. 1 when confirmed. */
int PrjProjectOptionsButton(Widget parent, IDECfgTool *tool);

/* What both dialogs have: the dialog's project tool with the IDE options
   kept aside, the desk, and the rows of name, group and root. The
   destructor gives the options back and takes the desk down. */
struct PrjProjectDialogFrame {
    IDECfgTool *tool = nullptr;
    PrjSavedProjectOptions saved;
    XjtDesk *desk = nullptr;
    XjtDeskItem *nameField = nullptr, *groupField = nullptr, *rootField = nullptr, *rootBrowse = nullptr;
    std::vector<char> nameBuf, groupBuf, rootBuf;
    /* False when no desk could be made. */
    bool create(Widget parent, const char *title, const std::string &name, const std::string &group,
                const std::string &root);
    /* The root's Browse, when it was pressed. */
    void followRootBrowse();
    /* The group typed: added and chosen in the projects manager. */
    std::string takeGroup();
    PrjProjectDialogFrame() = default;
    PrjProjectDialogFrame(const PrjProjectDialogFrame &) = delete;
    PrjProjectDialogFrame &operator=(const PrjProjectDialogFrame &) = delete;
    ~PrjProjectDialogFrame();
};

/* ---- the new-project dialog (prjnewproj.cc) ----------------------------- */

/* The answers of the new-project dialog. */
struct PrjNewProjectAnswer {
    std::string root;         /* the project root */
    std::string projectFile;  /* root[/subdirectory]/name.mak */
    std::string author, description, comments, group;
    std::string backend;      /* "" for none */
    std::string backendOptions, newProjectOptions;
    bool layout = true;       /* the stable/work layout */
    IDECfgTool *optionsTool = nullptr; /* the project's options (IDECfgFreeTool) */
};

/* The name rules of the dialog. The subdirectory after the name changed
   from OLD to NOW: a subdirectory beginning with OLD has that beginning
   replaced. */
std::string PrjSyncSubdirectory(const std::string &subdirectory, const std::string &old, const std::string &now);
/* The project name typed: a name holding ".mak" is cut there and keeps
   what follows the last '.', '/' or '~' before it. */
std::string PrjProjectNameOf(const std::string &typed);
/* Converts a typed name or path as a project path field keeps it: blanks
   removed, punctuation other than "$(){}[].,~/-+" made '_'. */
std::string PrjCleanPathText(const std::string &text);
/* PATH without one trailing '/' ("/" stays). */
std::string PrjWithoutTrailingSlash(std::string path);
/* The folder a project root field holds, as an absolute path: TYPED
   cleaned as PrjCleanPathText does, a leading "~" expanded, one
   trailing '/' removed; a relative path is taken inside PROPOSED (the
   folder the dialog offered), never the process's working folder. Empty
   when TYPED is empty or no absolute folder can be made of it. */
std::string PrjRootOfText(const std::string &typed, const std::string &proposed);

/* The modal "New Project" dialog (TITLE) over PARENT, starting on ROOT and
   the name of PROJECTFILE's base name; *LAYOUT the layout toggle. 1 with
   ANSWER filled on OK, 0 on Cancel or a closed window. The project
   options of the IDE come back on every exit. */
int PrjNewProjectDialog(Widget parent, const char *title, const char *root, const char *projectFile, bool layout,
                        PrjNewProjectAnswer *answer);

/* ---- the import-project dialog (prjimportdlg.cc) ------------------------- */

enum { IMPORT_MAKEFILE = 0, IMPORT_REPOSITORY = 1, IMPORT_DIRECTORY = 2 };

/* What the import-project dialog fills. */
struct ProjectImportRequest {
    int mode = 0;
    int kind = IMPORT_MAKEFILE;
    std::string name, directory, author, description, comments, group;
    IDECfgTool *optionsTool = nullptr;
    /* Makefile */
    std::string makefile, defines;
    bool layout = true;
    int placement = 1;
    /* Directory */
    std::string folderLabel, folderPath, include, exclude;
    /* Repository */
    std::string subdirectory;
    int doneAction = 2;
    bool showLog = true;
    std::string importOptions;
    std::string backend, backendOptions; /* "" for none */
};
/* Frees what the request owns (the options tool) and clears it. */
void PrjFreeImportRequest(ProjectImportRequest *request);

/* The modal "Import Project" dialog over PARENT, filling REQUEST. 1 when
   it is filled (for a makefile ending in ".mak" only kind and makefile),
   0 after Cancel (which frees the request) or a closed window. */
int PrjImportProjectDialog(Widget parent, ProjectImportRequest *request);

/* ---- creating a project (prjnewcreate.cc) -------------------------------- */

/* Fills a new project's window instead of the first-targets question. */
typedef void (*PrjFillProc)(ProjectWindow *window, void *closure);

/* Creates the project FILE (its directories made as needed) below the
   projects directory BASE with the texts, the layout, the options tool
   (taken over), the back end and its options; opens its window, offers
   the first targets (or calls FILL) and saves it. The window, or NULL:
   an existing FILE is offered for opening instead, and a failure is
   shown and leaves nothing of the project behind. */
ProjectWindow *PrjCreateProject(Widget parent, const char *base, const char *file, const char *author,
                                const char *description, const char *comment, Boolean separateWorking,
                                IDECfgTool *optionsTemplate, const char *backend, const char *backendOptions,
                                const char *extraOptions, PrjFillProc fill, void *closure);

/* The text of the "Makefile" through which plain make builds the project
   makefile NAME beside it, as New Project and Import Project write it
   where the folder has no makefile of its own. */
std::string PrjIncludingMakefileText(const std::string &name);

/* The first targets of a new project (the add-files dialog with one row
   named after the project): records as prjAddFilesProc returns them,
   NULL when declined. Tests put their own here. */
struct AddFilesResult;
extern AddFilesResult *(*prjFirstTargetsProc)(Widget parent, ProjectWindow *window, int *count);

/* The varn server's answer to a lock: 0 locked, 1 refused because another
   user holds the project, 2 the server could not be asked. Tests put
   their own here. */
extern int (*prjLockProjectProc)(const char *path);

#endif
