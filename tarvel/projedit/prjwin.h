/* The project window record, its view state (kept in the project state
 * file) and the node items of its tree and desk.
 *
 * Texts and arrays of these records are allocated with the Xt allocators
 * (XtMalloc, XtFree) unless a field says otherwise.
 */
#ifndef TARVEL_PROJEDIT_PRJWIN_H
#define TARVEL_PROJEDIT_PRJWIN_H

#include "busylamp.h"
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <sys/stat.h>

#include "projectdb/pdb.h"
#include "toolkit/idecfg.h"
#include "base/list.h"
#include "base/tree.h"
#ifdef __cplusplus
#include "toolkit/later.h"
#endif

struct LogWindow;
struct LogProject;
struct LogPage;
struct NodeItem;

#define PRJ_PATH_MAX 4096

/* ---- view state ---------------------------------------------------------- */

/* One pane of the view-areas paned window. */
typedef struct ViewArea {
    int currentTab;             /* 1 tree, 2 desk, 3 disk */
    unsigned short size;
    short deskOrigin[2];
    short treeOrigin[2];
    char *directory;
    unsigned short dirTreeWidth;
    unsigned char representation;
    char *fullInfoLayout;
    int sortColumn;
    unsigned char sortDescending;
    int filterPosition;
    char *filterPattern;        /* "*" when empty or missing */
    unsigned char orientation;  /* 1 vertical, 2 horizontal */
} ViewArea;

/* Properties of one physical folder. */
typedef struct FolderProperties {
    int uniqueId;
    char *rcModule;             /* name of the back end, or NULL */
    char *rcOptions;
    Widget rcMenu;
    int includeCount;
    char **includeFilters;
    int excludeCount;
    char **excludeFilters;
    unsigned char doReparse;
    unsigned char doRescan;
    int sortKind;               /* 0 unsorted, 1 by name, 2 by type */
    int sortDescending;
} FolderProperties;

/* One reserved working file. */
typedef struct ReservedFile {
    int objectId;               /* set while the tree is built */
    int uniqueId;               /* 0: the entry is a path */
    char *path;
    unsigned char cksum[16];    /* all zero when unknown */
    char *version;
    unsigned long flags;
} ReservedFile;

/* A node named by unique identifier (targets) or tree path, with a payload:
   a command text (debuggers, default actions) or parameters. */
typedef struct NodeRef {
    int uniqueId;               /* 0: the reference is a path */
    char *path;
    char *command;              /* action's first command, or NULL */
    int paramCount;             /* parameters; 0 when the only one is empty */
    char **params;
} NodeRef;

typedef struct ProjectViewState {
    unsigned char geometryRead;
    char geometry[40];
    char *treeSelected;
    short treeOrigin[2];
    int deskCurrent;
    short deskOrigin[2];
    int openedCount;
    char **openedItems;
    int editedCount;
    NodeRef *editedNodes;
    int viewedCount;
    NodeRef *viewedNodes;
    int reservedCount;
    ReservedFile *reserved;
    int debuggerCount;
    NodeRef *debuggers;
    int runParamCount;
    NodeRef *runParameters;
    int makeParamCount;
    NodeRef *makeParameters;
    int defaultActionCount;
    NodeRef *defaultActions;
    char logGeometry[40];
    char *projectOptions;
    int treeSortKind;
    int treeSortDescending;
    int viewAreaCount;
    ViewArea *viewAreas;
    unsigned char viewsOrientation;
    int currentView;
    int smallIcons;
    unsigned short logPaneHeight;
    int logFoldersState[3];
    unsigned char logShowPrompt;
    int folderPropCount;
    FolderProperties **folderProperties;
} ProjectViewState;

/* ---- project window ---------------------------------------------------- */

/* state */
#define PRJ_CHANGED 2
#define PRJ_NEW 4
#define PRJ_WORKING_OUTDATED 8
/* busy */
#define PRJ_BUSY_ADDING 1
#define PRJ_BUSY_INSERT_HOOK 2
#define PRJ_BUSY_NODE_COMMAND 4
#define PRJ_BUSY_RUN_AFTER_MAKE 8
#define PRJ_BUSY_DEBUG_AFTER_MAKE 0x10
#define PRJ_BUSY_REOPEN_MARK 0x20
#define PRJ_BUSY_SEPARATE_MESSAGES 0x40
#define PRJ_BUSY_IN_REPORT 0x80
/* closing */
#define PRJ_FROM_RECENT_LIST 1
#define PRJ_VARN_BROKEN 2
#define PRJ_CLOSING 4
#define PRJ_BUILT_FOR_RUN 8
#define PRJ_ASKING_FIRST_TARGETS 0x10 /* a new project's first targets are asked for: it stays open */

/* Node-attribute keys, in the order they are allocated. */
enum { PRJ_KEY_EDITOR, PRJ_KEY_EDITOR_FLAGS, PRJ_KEY_DESK_ITEM, PRJ_KEY_TREE_ITEMS, PRJ_KEY_DEBUGGER,
       PRJ_KEY_RUN_PARAMS, PRJ_KEY_MAKE_PARAMS, PRJ_KEY_DEFAULT_ACTION, PRJ_KEY_RC_INFO, PRJ_KEY_RESERVED,
       PRJ_KEY_COUNT };

/* Widgets of a project window. */
typedef struct PrjWidgets {
    Widget shell;
    Widget form;
    Widget tree;                /* the first tree (mother of the others) */
    Widget desk;                /* the first desk */
    Widget statusLine;
    Widget statusArea;
    Widget busyLamp;
    Widget treePopup, deskPopup, diskPopup;
    Widget rcCascade, rcMenu;
    Widget logCascade;
    Widget fileMenu;
    int fileMenuChildren;
    Widget viewMenu;
    Widget actionsMenu;
    Widget buildMenu;
    Widget currentView, previousView;
    Widget outerPane;
    Widget viewsPane;
    Widget toolBar;
    Widget menuBar;
    Widget dropBar;
    Widget rcToolGroup;
    Widget inputBlocker;
    Widget addFilesDialog, findDialog, templatesDialog, searchWindow;
    Widget lastHighlighted;     /* view folder highlighted last */
    Widget diskFilterDialog;    /* kept once made; its combo box "cb" */
} PrjWidgets;

struct ProjectWindow {
    unsigned tag;               /* always 1 */
    ProjectWindow *self;        /* stored last: a half-made record is invalid */
    int fileVersion;
    PdbProject *model;
    unsigned char state;
    char file[PRJ_PATH_MAX];
    char name[PRJ_PATH_MAX];
    char stableRoot[PRJ_PATH_MAX];
    char workingRoot[PRJ_PATH_MAX];
    char *exportPath;
    int exportTarget;
    unsigned char exportDigest[16];
    struct stat exportStat;
    XtIntervalId exportTimer;
    struct XjtLaterCall *later; /* timers and work procedures of the window (PrjWindowLater) */
    struct TemplatesIndex **templatesDirs; /* prjtemplates.cc */
    int templatesDirCount;
    char *author, *description, *comment;
    PrjWidgets w;
    int openType;
    void *rcModule;
    char *rcOptions;
    Widget versionTool;
    struct LogPage *rcLogPage;
    unsigned char rcLog;
    FILE *rcLogFile;
    char *rcLogFileName;        /* malloc */
    int rcMode;
    char *checkInMessage;
    int editorErrorsOff;
    struct LogPage *tagsLogPage;
    unsigned char autoTags, tagsLog;
    unsigned char busy, closing, loading;
    struct NodeItem *rootNode, *includesNode;
    IDECfgTool *options;
    Widget toolsOptionsWindow;
    IDECfgTool **tools;
    int toolCount;
    int nodeKeys[PRJ_KEY_COUNT];
    struct LogWindow *logWindow;
    struct LogProject *logProject; /* what the log window holds of us */
    unsigned char logAsTearOff;
    unsigned char timeLog;
    char **environment;
    char **mergedEnvironment;
    struct NodeItem **dragNodes;
    int dragNodeCount;
    int pendingEditors;
    int editorRestoreCount, editorRestoreLeft;
    struct NodeItem **newRcNodes;
    int newRcNodeCount;
    unsigned char visible;
    ProjectViewState *view;
    int nodeSerial;
    AppBusyLamp busyLampRecord; /* the status line's lamp while busy */
    int originator;
    int editorOpenMode;
    /* The user declined to save in another folder the project whose folder
       is gone: a close that follows asks no more and writes nothing. */
    Boolean otherFolderDeclined;
    XmFontList treeFonts[2], deskFonts[2]; /* [0] large icons, [1] small */
    char *lastNewTargetType, *lastNewSourceType;
    l_list *popupMenus;
    int recentCount;
    struct NodeItem *recentTargets[10];
    struct NodeItem *currentNode;
    Widget topLevel;            /* the application's top level; NULL once destroyed */
    XtAppContext app;           /* taken at creation: the release needs no widget */
    unsigned char released;     /* PrjReleaseWindowRecord ran: the freeing is scheduled */
    unsigned char saving;       /* PrjSaveProject runs (a save inside its question refuses) */
    PdbProject *modelCheck;
    /* make (prjmake.cc) */
    unsigned long makeFlags;    /* PRJ_MAKE_ bits, set by the callers */
    char *makeCommand;          /* collected command line (XtMalloc) */
    struct NodeItem **makeSeries; /* nodes made one after the other */
    int makeSeriesIndex;
    /* revision control */
    unsigned rcFlags;           /* PRJ_RC_* */
    int rcCreateQuestion;       /* low byte: do not ask again; next byte: the answer kept */
    int rcUseForAll;            /* > 0: the log message serves every node of a check-in */
    int rcConflictCount;
    char **rcConflicts;         /* paths with conflicts (XtMalloc) */
    void **rcConflictModules;   /* the back end of each */
    unsigned char movingNodes;  /* a drop moves nodes: questions say "Move" */
    unsigned char builtForRun;  /* a make for run or debug happened; no run since */
    /* the disk-selection array: temporary disk-entry nodes of a command on
       a disk view, or folders queued by Make Clean (prjmenus.cc) */
    struct NodeItem **diskNodes;
    int diskNodeCount;
};

/* make flags (makeFlags) */
#define PRJ_MAKE_RUN 0x8
#define PRJ_MAKE_DEBUG 0x10
#define PRJ_MAKE_RUN_ACTION 0x20 /* the make's end runs the node's run action */
#define PRJ_MAKE_SEPARATE_MESSAGES 0x40
#define PRJ_MAKE_SHOW_ERRORS 0x80
#define PRJ_MAKE_NOT_RECENT 0x100
#define PRJ_MAKE_COLLECT 0x1000
#define PRJ_MAKE_COLLECT_RUN 0x2000
#define PRJ_MAKE_SERIES 0x100000

/* rcFlags */
#define PRJ_RC_BUSY 1           /* made busy while an action is waited for */
#define PRJ_RC_CHECKING_OUT 2
#define PRJ_RC_RESERVING 4      /* a node is being reserved for editing */

/* ---- node items -------------------------------------------------------- */

/* A project being imported or fetched from a repository: the owner of its
   revision-control requests while no project window exists yet. Its log
   goes to a page of the shared "Revision Control Log" window when showLog
   is set, and always to its own log file. */
typedef struct PrjImportRecord {
    unsigned tag;               /* always 3 */
    unsigned char showLog;      /* show the output on a log page */
    unsigned char timeLog;      /* with time stamps */
    unsigned char fetch;        /* a fetch, else an import */
    struct LogPage *logPage;    /* NULL until the first output, or closed */
    FILE *logFile;
    char *logFileName;          /* malloc */
    char *path;                 /* the project path that titles the page */
} PrjImportRecord;

enum { PRJ_NODE_FOLDER = 0, PRJ_NODE_FILE = 1, PRJ_NODE_MACRO = 2, PRJ_NODE_TRANSIENT = 5 };
#define PRJ_NODE_RC 2
#define PRJ_NODE_EDITABLE 4
#define PRJ_NODE_IN_PROJECT 8
#define PRJ_NODE_HAS_TEXT 0x10

typedef struct NodeItem {
    unsigned tag;               /* always 2 */
    struct NodeItem *self;
    int kind;
    int serial;
    int position;
    ProjectWindow *window;
    t_node *treeItem;
    char *positionPath;
    int modelId;
    struct NodeItem *folder;
    char *path;                 /* file, or directory of 'D'/'E' folders */
    char *macroName;
    char *label;
    char *fileType;
    int folderKind;             /* 0, 'D', 'E', 'M' */
    FolderProperties *properties;
    unsigned flags;
} NodeItem;

/* ---- record (prjrecord.cc) -------------------------------------------- */

/* The project editor's messages and questions: shows TEXT under TITLE with
   the icon ICON (an XJT_CONDIT_ kind) and the buttons the kind needs (Yes
   and No under a question, OK under anything else); 1 for Yes or OK.
   Tests put their own here to answer without a dialog. */
typedef int (*PrjConditProc)(Widget parent, const char *title, int icon, const char *text);
extern PrjConditProc prjConditProc;
/* The procedure that shows the dialog (prjConditProc's first value). */
extern const PrjConditProc prjDefaultConditProc;
/* The default template of a project's options tool (the projects manager
   sets it from the configuration root); NULL: an empty tool. */
extern IDECfgTool *prjDefaultOptionsTool;
/* The IDE's defaults for new projects (the application shell sets it);
   their option string is applied over the options tool of a window made
   for a new project. NULL or a NULL result: none. */
extern IDECfgTool *(*prjProjectDefaultsProc)(void);
/* The Tools Binding window for the window's project (the application shell
   sets it); 1 when the project's tools changed. */
extern int (*prjToolsBindingProc)(ProjectWindow *window);

ProjectWindow *PrjNewWindowRecord(Widget parent, Boolean isNew, const char *projectFile, char *author,
                                  char *description, char *comment, IDECfgTool *optionsTemplate);
void PrjReleaseWindowRecord(Widget parent, ProjectWindow *window);
Boolean PrjFreeWindowRecord(XtPointer window);
#ifdef __cplusplus
/* Runs WORK once after INTERVAL milliseconds (xjtWhenIdle: as a work
   procedure) unless WINDOW's record is released first; nothing for a
   released record. */
void PrjWindowLater(ProjectWindow *window, long interval, std::function<void()> work);
#endif
/* True for a valid record; ASK shows the "Internal ERROR!" question first
   (Yes aborts the process). */
Boolean PrjCheckWindowRecord(ProjectWindow *window, Boolean ask);
Boolean PrjCheckNodeRecord(NodeItem *node, Boolean ask);
char *PrjStateFileName(ProjectWindow *window, char *buffer);
char *PrjOldStateFileName(ProjectWindow *window, char *buffer);
int PrjCollectIncludesWhen(ProjectWindow *window);
/* True when the revision-control front end is there but could load no
   back end (its plug-in is missing). */
Boolean PrjBackEndsMissing(void);
/* For a project that needs a back end while none could be loaded: asks
   whether to go on without its revision-control info. No sets the
   `closing` bit PRJ_CLOSING and releases the record from a work
   procedure: the caller sees the bit and abandons the load without
   releasing the record. Yes changes nothing.
   Nothing when PRJ_CLOSING is set already. */
void PrjRcUnsupported(ProjectWindow *window);
void PrjAllocNodeKeys(ProjectWindow *window);
int PrjAskQuestion(const char *question, unsigned buttonsAndIcon, void *window);
ProjectWindow *PrjWindowOfWidget(Widget w);
/* A project options tool with the toggles the project window reads
   (IDECfgFreeTool frees it). */
IDECfgTool *PrjNewOptionsTool(void);
void PrjWatchDestroy(ProjectWindow *window);
/* True when the project option KEY (a check button) is on. */
Boolean PrjOptionOn(ProjectWindow *window, const char *key);
/* rcLog, tagsLog, timeLog and autoTags from the project's options; the
   model's tags mode follows autoTags. */
void PrjReadLogOptions(ProjectWindow *window);

/* ---- state file (prjstate.cc) ---------------------------------------- */

Boolean PrjReadStateFile(ProjectWindow *window);
/* Collects the state of the window's widgets into the view state and
   writes the file; nothing without a shell or a managed tree. */
void PrjWriteStateFile(ProjectWindow *window);
/* Writes the view state as it is to the state file: a temporary file in
   the same directory, renamed over the old file after a complete write.
   True on success; on failure the old file stays and the error is shown. */
Boolean PrjSaveViewState(ProjectWindow *window);
/* Takes geometry, view areas, open folders and the selection from the
   window's widgets into the view state (prjwindow.cc). */
void PrjCollectViewState(ProjectWindow *window);
void PrjClearReservedList(ProjectWindow *window);
void PrjFreeViewState(ProjectWindow *window);
/* Frees a folder's properties with their texts. */
void PrjFreeFolderProperties(FolderProperties *props);
/* Escapes blanks, commas, equals signs, quotes and backslashes of a list
   entry with a backslash (XtMalloc); PrjSplitListLine undoes it. */
char *PrjEscapeListEntry(const char *text);
/* Splits a list value at unescaped commas, dropping unescaped blanks;
   entries appended to *items (XtMalloc). */
void PrjSplitListLine(const char *value, char ***items, int *count);

#endif
