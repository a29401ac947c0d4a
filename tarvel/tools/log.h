/* The log window: pages of command output in tabbed views, the process
   runner that starts commands on a pseudo terminal, the output stream that
   cuts their output into lines for the build-output filters, and the
   prompt bar that types into the running command.

   Texts and arrays of the window and its pages come from the Xt
   allocators; the output stream is malloc'd. */
#ifndef TOOLS_LOG_H
#define TOOLS_LOG_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <sys/types.h>

#include "base/list.h"
#include "base/tree.h"
#include "erl.h"
#include "toolkit/idecfg.h"
#include "toolkit/icons.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LogWindow;
struct LogPage;

/* Bit of LogProject's busy flags: errors and warnings of the next page
   created or reset are grouped by file. */
#define LOG_SEPARATE_BUILD_MESSAGES 0x40

/* What the log window asks of its project about editors; the project
   window fills it. Every procedure may be NULL. */
typedef struct LogEditorLink {
    void *data;                 /* handed to each procedure */
    /* The editor of the project node whose file is PATH; when OPEN and the
       node is not open, the node is opened first (edited when it is
       reserved, else viewed). 0 when there is none; *FOUND tells whether
       a node has the file. */
    int (*nodeEditor)(void *data, const char *path, Boolean open, Boolean *found);
    /* The project's editor originator, connecting when needed; 0: none. */
    int (*originator)(void *data);
    int (*openMode)(void *data);            /* the project's editor open mode */
    /* New texts (XtFree) or NULL: the stable root; the include flags and
       the expanded edit action of PATH's file type; the print command. */
    char *(*stableRoot)(void *data);
    char *(*includeFlags)(void *data, const char *path);
    char *(*editAction)(void *data, const char *path);
    char *(*printCommand)(void *data);
    /* For a file the project makes itself (its working makefile): the file
       it is made from and, in *LINE, that file's line holding the text of
       line *LINE of PATH; a new path (XtFree). NULL for any other file, and
       for a line no line of the source holds: then *VIEW is set (PATH is
       shown read-only) with *NOTE (XtFree) to show with it. */
    char *(*sourceOfGenerated)(void *data, const char *path, int *line, Boolean *view, char **note);
} LogEditorLink;

/* What the log window needs of the project window that owns it. The
   project window fills one and keeps it while its log window lives; the
   view-state fields are read and written back by the log window. */
typedef struct LogProject {
    const char *name;
    Widget shell;               /* the project window's shell */
    Widget outerPane;           /* paned window the log pane goes into;
                                   NULL: the log fills the parent given to
                                   LogWindowCreate (a form) */
    Widget viewAreasPane;       /* the pane above the log, or NULL */
    Widget logCascade;          /* the project window's "Log" cascade, or NULL */
    Widget signalCascade, navigationCascade;
    Widget statusLine;          /* label of the project's status line, or NULL */
    IDECfgTool **tools;         /* the project's own tools */
    int toolCount;
    IDECfgTool *options;        /* the project's options tool ("-ll", "-lnl") */
    unsigned busy;              /* busy flags; LOG_SEPARATE_BUILD_MESSAGES */
    /* View state (project state file). */
    Boolean logAsTearOff;
    Boolean logShowPrompt;
    int logPaneHeight;
    char *logGeometry;          /* XtMalloc'd, or NULL */
    int logFoldersState[3];     /* "Errors", "Warnings", "Full log": 1 open */
    LogEditorLink editorLink;
} LogProject;

/* Called when a page's process has ended: (dialog parent, data, window). */
typedef void (*LogCompletionProc)(Widget parent, XtPointer data, struct LogWindow *window);
typedef struct LogCompletion {
    LogCompletionProc procedure;
    XtPointer data;
} LogCompletion;

typedef void (*LogWindowCloseProc)(struct LogWindow *window, XtPointer data, int reason);
typedef void (*LogPageCloseProc)(struct LogPage *page, XtPointer data, int reason);

typedef struct LogBookmarkedEditor {
    int editor;
    unsigned char openedHere;
    int bookmarkCount;
} LogBookmarkedEditor;

/* Output stream of a page whose process output is read. */
typedef struct ErlStream {
    int terminal;               /* master descriptor; -1 once closed */
    XtInputId inputId;          /* 0 once removed */
    struct LogReader *reader;   /* reads the terminal (log_reader.cc) */
    XtIntervalId turnTimer;     /* the next turn of lines, when one is due */
    size_t pendingLength;
    char *pending;              /* output taken from the reader */
    size_t pendingSize;         /* bytes allocated for pending */
    size_t pendingStart;        /* bytes of pending handed over already */
    char *line;                 /* the line being classified (malloc'd) */
    size_t lineSize;            /* bytes allocated for line */
    ErlState erl;               /* directory, group and captures */
    struct LogPage *page;       /* NULL once the end was handed over */
    XtAppContext app;
    int holds;                  /* ErlStreamInput is running on it */
    long eventsSince;           /* us (monotonic) since X events wait */
    unsigned char freed;        /* freed while held: released by the holder */
    unsigned char outputEnded;  /* the reader has handed over the end */
    unsigned char woken;        /* the reader has more: a turn takes it */
} ErlStream;

typedef struct LogWindow {
    Widget parentShell;
    Widget dialogParent;
    Widget ownShell;
    Widget ownWorkWindow;
    Widget panedWindow;
    Widget firstView;
    Widget messageArea;
    Widget statusLabel;         /* status text of the message area */
    Widget closeButton;
    Widget embeddedPane;
    Widget ownPopup, embeddedPopup;
    Widget mappedMenu;
    Widget ownSignalCascade, ownNavigationCascade;
    Widget projectSignalCascade, projectNavigationCascade;
    Widget currentView;
    Widget promptBar, promptCombo, promptText;
    Widget stopButton;
    l_list *pages;
    struct LogPage *currentPage;
    LogProject *project;
    int lineLimit;
    int lineCountLimit;
    int editorCount;
    LogBookmarkedEditor *editors;
    unsigned char ownShellMode;
    LogWindowCloseProc closeCallback;
    XtPointer closeData;
    int viewCount;
    unsigned char grewProject;
    unsigned char followNewLines;
    XtWorkProcId closeWork;     /* closes the window after its last page */
    Pixel errorColor, warningColor;
    Boolean colorsSet;
} LogWindow;

/* kind */
#define LOG_COMMAND_PAGE 2
#define LOG_GROUPED_PAGE 4
/* runState */
#define LOG_RUNNING 0x02
#define LOG_END_HANDLED 0x04
#define LOG_CLOSING 0x08
#define LOG_STOP_REQUESTED 0x10
#define LOG_ONLY_MESSAGES 0x20
#define LOG_EDITOR_OPEN_MODE 0x40
#define LOG_USER_SIGNAL 0x80
/* guard */
#define LOG_KILLING 1
#define LOG_ASKING 2

typedef struct LogPage {
    unsigned char kind;
    LogWindow *window;
    l_node *listNode;
    Widget tree;
    pid_t pid;
    int terminal;
    unsigned char runState;
    unsigned char guard;
    char *command;
    char *label;
    char **environment;
    ErlStream *stream;
    LogCompletion *completion;
    int waitStatus;
    XtIntervalId blinkTimer;
    unsigned char blinkPhase;
    t_node *currentLine;
    int duplicateNumber;
    char *statusText;
    t_node *fullLogItem, *warningsItem, *errorsItem;
    unsigned char grouped;
    char **ptyMessages;
    int ptyMessageCount;
    unsigned char lineEnded;
    int lineLabelX;             /* where the labels of lines begin; 0 unknown */
    LogPageCloseProc closeCallback;
    XtPointer closeData;
    int busyCount;
    /* Kept apart from the list above: */
    int folderId;               /* the page's tab in firstView */
    pid_t child;                /* the process started here, until collected */
    Boolean statusKnown;        /* waitStatus holds the child's status */
    XtIntervalId reapTimer;     /* waits for the child after its output ended */
    int holds;                  /* a line is being added (events dispatched) */
    Boolean dead;               /* freed while held: released by the holder */
    Boolean batching;           /* lines of one read: shown once at its end */
    t_node *lastAdded;          /* the line to show at the end of the read */
    int linesUnchecked;         /* lines added since the user could act */
    long checkedAt;             /* ms (monotonic) when the user last could act */
    /* Measures of the lines of one read, found at its first line: */
    Boolean measured;
    XmFontList lineFonts;
    XFontStruct *plainFont;     /* the page's plain font, or NULL */
    int room;                   /* pixels for a line's text; 0 unknown */
    /* Lines dropped beyond lineCountLimit, told by droppedNote (the oldest
       line kept, its text replaced); dropAt: where the next drop looks. */
    long droppedLines;
    long droppedShown;          /* the count droppedNote tells */
    t_node *droppedNote, *dropAt;
} LogPage;

/* Lines a page keeps when the options do not say ("-lnl"), as a
   terminal's scroll-back: the oldest go first, messages stay. */
#define LOG_DEFAULT_LINE_COUNT_LIMIT 50000

/* ---- Windows and pages ---- */

/* New window with no page. PROJECT NULL, or its logAsTearOff set: in an
   own shell titled TITLE (else "Project Log: NAME", else "Tarvel Log");
   otherwise a pane of PROJECT's outerPane below its view areas (the
   project window grows by the pane), or, without outerPane, a pane filling
   PARENT. The project window keeps PROJECT while the log lives and learns
   of its end through LogWindowSetCloseCallback. */
LogWindow *LogWindowCreate(Widget parent, LogProject *project, const char *title);
/* New page appended to the window's pages and shown; with COMMAND it runs
   at once. ENVIRONMENT (NULL-terminated, strings not copied) and
   COMPLETION (copied) may be NULL. */
LogPage *LogPageCreate(LogWindow *window, const char *label, const char *command, char **environment,
                       const LogCompletion *completion);
/* Hands COMMAND to the window in *SLOT, creating window and page when
   needed. 0 for an empty command, else 1. */
int LogRunCommand(Widget parent, LogWindow **slot, LogProject *project, const char *command, char **environment,
                  const LogCompletion *completion, Boolean clear);
int LogRunCommandStandalone(Widget parent, LogWindow **slot, const char *command, char **environment,
                            const LogCompletion *completion, Boolean clear);
LogPage *LogCurrentPage(LogWindow *window);
void LogPageSetLabel(LogPage *page, const char *text);
void LogPageClose(LogPage *page);
void LogWindowClose(LogWindow *window);
char *LogSaveGeometry(LogWindow *window);
void LogWindowSetVisibility(LogWindow *window, Boolean visible);
void LogWindowSetCloseCallback(LogWindow *window, LogWindowCloseProc proc, XtPointer data);
void LogPageSetCloseCallback(LogPage *page, LogPageCloseProc proc, XtPointer data);
void LogWindowReadLimits(LogWindow *window);
/* Makes the page shown in currentView the current page. */
void LogSetCurrentFromShown(LogWindow *window);
/* The tab text of PAGE as shown (XtMalloc'd; XtFree). */
char *LogPageTabText(LogPage *page);

/* Global tools and options of the configuration root, looked up after a
   project's own tools. The arrays are not copied: the application hands
   them over once its tool configuration is read, and NULL before it frees
   that configuration. */
void LogSetGlobalTools(IDECfgTool **tools, int count, IDECfgTool *options);
/* Loads the build-output filters once per process (the application at
   start-up, else the first command handed to a log window):
   ~/.tarvel/tarvel.filters, else tarvel.filters under $(TARVEL), else
   ./tarvel.filters. An error is shown in a dialog titled "Error" over
   PARENT (on standard error without one). 1 after a clean read, 0
   otherwise, also when the filters were loaded before. */
int AppLoadBuildFilters(Widget parent);
/* The build tool whose command's first word is WORD, or NULL (always NULL
   for a page of a window without project). */
const char *LogFindToolByCommand(LogPage *page, const char *word);

/* ---- Process runner ---- */

void LogPageRunProcess(LogPage *page, const char *command, char **environment, Boolean setLabel);
char *LogPageSetTitle(LogPage *page, char *command, Boolean setLabel);
void LogPageEnded(LogPage *page);
void LogPageKill(LogPage *page, int sig);
void LogPageStop(LogPage *page);
void LogStopCurrent(LogWindow *window);
void LogSendSignal(LogWindow *window, int sig);
LogPage *LogPageAskBusy(LogPage *page);
void LogRetryCommand(LogWindow *window);
void LogPageSetBusy(LogPage *page, pid_t pid, const char *text);
void LogPageStartBlink(LogPage *page);
void LogPageStopBlink(LogPage *page);
/* Writes the prompt bar's text to the shown page's terminal (Return). */
void LogPromptActivate(Widget w, XtPointer closure, XtPointer call);
/* The procedure that makes the pseudo terminal's child (tests replace it
   to make a fork fail); returns fork()'s result. */
extern pid_t (*logForkProc)(void);

ErlStream *ErlStreamCreate(XtAppContext app, int fd, LogPage *page);
void ErlStreamInput(XtPointer closure, int *fd, XtInputId *id);
void ErlStreamFree(ErlStream *stream);

/* ---- Menus, views and log files ---- */

/* The application's file selection (title, filter list, directory and
   pattern buffers, result buffer; 1 when a file was chosen) and its
   projects home, set by the application shell. */
typedef int (*LogSelectFileProc)(Widget w, const char *title, const char *filters, char *directory, char *pattern,
                                 char *result);
extern LogSelectFileProc logSelectFileProc;
extern const char *(*logProjectsHome)(void);
/* The options of the log ("Options"): the project's options dialog on its
   "Log" page, or the IDE options on the log page; set by the shell. */
typedef void (*LogShowOptionsProc)(LogWindow *window);
extern LogShowOptionsProc logShowOptionsProc;
/* Runs the log command that the menu item ITEM names (the items of the
   log's menus, popup and the project window's "Log" pulldown alike). */
void LogMenuCommand(LogWindow *window, Widget item);
/* Map callback of every log menu: the sensitivity of its items from the
   current page (grouped with lines, command page with lines). */
void LogMenuMapped(Widget menu, LogWindow *window);
/* The popup of the log at the pointer of a button event. */
void LogPopupMenu(LogWindow *window, XEvent *event);
/* A page's tree (or a clone of it) got the focus or a click: its view
   becomes the current view. */
void LogPageFocus(Widget tree, LogPage *page);
void LogTogglePromptBar(Widget toggle, LogWindow *window);
void LogShowHelp(Widget widget, int letter);
/* "Add new log": a new, empty command page labelled "New", shown in every
   view; it becomes the current page. */
LogPage *LogNewPage(LogWindow *window);
/* "Add view": another view area showing clones of every page's tree.
   "Remove view": removes the current view (the second when the first is
   current; the first is never removed, so no page loses its tree). */
void LogAddView(LogWindow *window);
void LogRemoveView(LogWindow *window);
/* "Tearaway": moves the log of a project between the project window and
   its own shell. */
void LogTearOff(LogWindow *window);
/* A log file chosen by the user (XtFree), NULL when none was. */
char *LogSelectFile(Widget widget);
/* "Save Log As...": the shown page's lines in tree order, separated by
   newlines, written through a temporary file renamed over PATH after a
   complete write; a write error is reported and the old file stays. 0 or
   an errno value. LogSavePage asks for the file and before overwriting. */
int LogSavePageTo(LogWindow *window, const char *path);
void LogSavePage(LogWindow *window);
/* "Load Log ...": the shown page (asked first when its command runs) is
   cleared and gets the file's text. 0, -1 when the page was not given, or
   an errno value after its error dialog. */
int LogLoadPageFrom(LogWindow *window, const char *path);
void LogLoadPage(LogWindow *window);

/* ---- Lines ---- */

int LogPageAddLine(LogPage *page, const char *line, int cls);
int LogPageShowPartialLine(LogPage *page, const char *text);
/* Lines added between these two (the lines of one read of a command's
   output) are shown once, the last of them, at the end. */
void LogPageBeginLines(LogPage *page);
void LogPageEndLines(LogPage *page);
void LogPageSetText(LogPage *page, const char *text);
void LogPageShowConnecting(LogPage *page);
void LogPageAppendText(LogPage *page, const char *text, Boolean stamp);
void LogPageCreateGroupItems(LogPage *page);
void LogPageSaveGroupStates(LogPage *page);
void LogPageShowGroupCount(LogPage *page, t_node *item);
void LogPageReset(LogPage *page);
void LogClearPage(LogWindow *window);
/* Parses a normalised error line: type, path (XtMalloc), line number and
   the start of the text in LINE. False when LINE is not one. */
Boolean LogParseErrorLine(const char *line, int *type, char **path, int *number, const char **text);

/* ---- Editor links and navigation ---- */

/* Finds a file name of an editable file type in LINE: the file, the text
   after "file:line:" (or NULL) and the line number (0 when none) point
   into BUFFER, which gets a copy of LINE and must hold it. False when no
   editable file name is in the line. */
Boolean LogFindFileInLine(char *buffer, const char *line, char **file, char **text, int *number);
/* The line of SOURCE that holds the text of line LINE of GENERATED (a file
   made from SOURCE); 0 when no line does, LINE holds only blanks or either
   file cannot be read. Of several such lines, the one whose neighbours
   agree with most lines around LINE; among equals, the one at the place
   LINE has among the lines of GENERATED that hold the text. */
int LogSameLineIn(const char *generated, int line, const char *source);
/* For PATH naming the file GENERATED, made from SOURCE: SOURCE (a new
   text, XtFree) with *LINE moved to its line that holds the text of line
   *LINE of PATH (LogSameLineIn); when none does, NULL with *VIEW set and a
   note (XtFree) in *NOTE. NULL for any other PATH. */
char *LogSourceOfGenerated(const char *path, const char *generated, const char *source, int *line, Boolean *view,
                           char **note);
/* Opens the file a log line names (or FILE, or TEXT in place of the
   line's) in the editor server, through the project's node of it when
   there is one, and sets a bookmark with the text at its line when an
   editor is wanted (EDITOR not NULL: it gets the editor, 0 for none). The
   line number; -1 when no file was found, the line's number differs from
   EXPECTED (unless -1), or the editor server cannot be reached. */
int LogShowInEditor(Widget w, LogPage *page, const char *line, const char *file, const char *text, int expected,
                    int *editor);
/* Default action of a page's tree (double click, Return): opens the
   selected message in the editor. LogGotoSelected does it for the shown
   page ("Edit file"). */
void LogOpenSelected(Widget tree, XtPointer page, XtPointer call);
void LogGotoSelected(LogWindow *window);
/* "Correct error(s)": bookmarks every message of the shown page in the
   editors, moves the first editor to its line and raises it. */
void LogCorrectErrors(LogWindow *window);
/* "Clear all editor bookmarks" of the editors the window set bookmarks in. */
void LogClearBookmarks(LogWindow *window);
/* An editor went away (REASON 0x40): it leaves the window's editors. */
void LogDropEditor(LogWindow *window, int editor, const char *file, long reason);
/* Selects the next (DIRECTION 1) or previous (2) message line of the shown
   page; the bell when there is none. */
void LogNavigate(LogWindow *window, int direction);
/* Frees the records of the editors the window opened itself and removes
   their callbacks (the window goes). */
void LogDetachEditors(LogWindow *window);
/* The projects manager's editor originator for windows without project;
   NULL: the log window registers one of its own when it needs it. */
extern int (*logAppOriginatorProc)(void);

/* Holds PAGE (and keeps its record) while events are dispatched; the
   release frees a page that was closed meanwhile. */
void LogPageHold(LogPage *page);
void LogPageRelease(LogPage *page);

#define LOG_MESSAGE_MARK ((XtPointer)0x1000000L)

#ifdef __cplusplus
}
#endif
#endif
