/* The search and replace window of a project window: its record, the file
 * filters and the pattern history, the search run over `grep` with its
 * result tree, and the replacement across the files found.
 *
 * The record is made with new and freed by a work procedure after the
 * window closed; texts in it are XtMalloc'd unless a field says otherwise.
 */
#ifndef TARVEL_TOOLS_GREP_H
#define TARVEL_TOOLS_GREP_H

#include <X11/Intrinsic.h>
#include <regex.h>
#include <sys/types.h>

#include <chrono>
#include <list>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "busylamp.h"
#include "base/list.h"
#include "base/tree.h"
#include "projectdb/pdb.h"

struct ProjectWindow;
struct NodeItem;

/* flags of GrepTool */
#define GREP_RUNNING 1
#define GREP_SELECT_FIRST 2
#define GREP_CLOSING 4
#define GREP_IGNORE_CASE 8
#define GREP_MATCH_WORDS 0x10
#define GREP_EXACT_MATCH 0x20
/* the replacement text is a sed pattern ("&", "\\1"), not typed text */
#define GREP_REPLACE_PATTERN 0x40

/* Longest text of a line item; longer lines give several items. */
#define GREP_ITEM_TEXT 2048
/* Room for the arguments of one grep command line when the system does
   not say (POSIX's least ARG_MAX). */
#define GREP_ARGS_LIMIT 4096

/* Time sed may take over one file by default (the "Grep Tool" key
   "replace_time_limit" gives it in seconds); after it the file is left
   unchanged. */
#define GREP_REPLACE_LIMIT_MS 60000

/* One file filter: index 0 of a window's filters is "User Pattern". */
struct GrepFilter {
    char *name;
    char *patternText;
    int patternCount;
    char **patterns;
    regex_t **compiled;         /* NULL entries for patterns that did not compile */
};

/* One row of the Replace dialog. */
struct GrepReplaceRow {
    std::string name, directory;
    NodeItem *node;
    bool inProject, checkOut, checkIn, interactive;
    t_node *item;
};

struct GrepTool;

/* Children that may run at once on this machine. */
int GrepChildSlots();

/* One child of a search: several run at once, their output is shown in
   the order they were started. A batch that could not start stays in that
   order as a child without a process, with the row that says why. */
struct GrepChild {
    GrepTool *tool;
    pid_t pid = -1;
    int outputFd = -1, errorFd = -1;
    XtInputId inputId = 0, errorId = 0;
    bool outputEnded = false;
    std::string output;         /* read; from offset shown on not yet shown as rows */
    size_t shown = 0;
    std::string failure;        /* the row of a batch that could not start */
    std::string errors;         /* its error output, read as it comes */
    size_t nameCount = 0;       /* file names of its batch */
    bool named = false;         /* a grep batch: each line starts with a file
                                   name ended by NUL, which may hold newlines */
    /* A child started by a helper thread, so that the window goes on while
       the child starts: the thread's own fields until it is joined. */
    std::thread spawner;
    std::vector<std::string> args;
    std::vector<char *> env;
    pid_t spawnedPid = -1;
    int spawnError = 0;
    GrepChild() = default;
    GrepChild(const GrepChild &) = delete;
    GrepChild &operator=(const GrepChild &) = delete;
    ~GrepChild()
    {
        // (children are settled and reaped before they are dropped; this
        // only keeps a thread from outliving its record)
        if (spawner.joinable())
            spawner.join();
    }
};

/* Files and directories already reached in a run, by device and inode. */
struct GrepFileIdHash {
    size_t operator()(const std::pair<dev_t, ino_t> &id) const
    {
        return std::hash<ino_t>()(id.second) * 31 + std::hash<dev_t>()(id.first);
    }
};

struct GrepTool {
    Widget parentShell;
    std::list<GrepChild> children;  /* the first one's output is shown as it comes */
    int childSlots = GrepChildSlots();  /* children that may run at once */
    size_t readAhead = 4 << 20; /* output read from a child whose turn has not come;
                                   beyond it the child waits on its pipe */
    off_t shareBytes = 16 << 20; /* bytes of files a batch takes at least, but
                                   the first: each start of grep costs as much
                                   as reading megabytes */
    int batches = 0;            /* batches started by a search */
    std::vector<off_t> nameBytes;  /* sizes of the names queued by a search, when known */
    off_t queuedBytes = 0;      /* their sum */
    long queuedArgs = 0;        /* and the room their names take on a command line */
    int childStatus = -1;       /* wait status of the last child, -1 unknown */
    int childError = 0;         /* why the last child could not start */
    Widget start, stop, replace;
    Widget optionsForm;
    Widget shell;
    Widget mainWindow;
    Widget tree;
    Widget status;
    Widget patternBox, patternField;
    Widget replacementField;
    Widget filterBox, filterField;
    Widget stableToggle, workingToggle, customToggle;
    Widget ignoreCaseToggle, matchWordsToggle, exactMatchToggle;
    Widget replacePatternToggle;  /* "Replacement Is Pattern": "&" and "\\1" keep sed's meaning */
    Widget browse;
    Widget collapseToggle, expandToggle;
    Widget recursiveToggle;
    Widget pathField;
    Widget customFrame;
    Widget filesField, matchesField;
    Widget replaceShell, replaceList, replaceMessage, backupToggle, progressBar;
    Widget replaceOk, replaceCancel, replaceRemove;
    int replaceAnswer;
    bool replacing = false;     /* a replace run goes on */
    bool replaceStop = false;   /* Stop (or Cancel) pressed while a replace runs */
    long replaceLimitMs = GREP_REPLACE_LIMIT_MS;  /* time sed may take over one file */
    Widget tagsToggle;
    Widget rcToggle;
    std::vector<std::string> excludePatterns;
    bool excludeLoaded;
    unsigned char excludeFlag;
    unsigned char inTags;
    regex_t *tagPattern;
    unsigned char savedStable, savedWorking;
    unsigned char customShown;       /* Custom Path was on at the last change of its toggle */
    unsigned char recursiveChoice;   /* the recursion the user chose, kept while Custom Path is off */
    int viewState;
    int matchCount;
    char *filterText;
    std::vector<std::string> fixedArgs;  /* grep, -n, [-i], -e, pattern, -- */
    int fixedLength;
    std::vector<std::string> childArgs;  /* the argument list of the next child */
    ProjectWindow *window;
    Widget lamp;
    AppBusyLamp lampRecord;     /* the lamp's blinking */
    unsigned char lampBlinking;
    unsigned char lampPaused;   /* blinking paused by a press on the lamp */
    GrepFilter *filters;
    int namedCount, currentFilter;
    unsigned flags;
    l_list *history;
    std::vector<std::string> names;              /* file names of the file items */
    std::unordered_map<std::string, t_node *> fileItems;
    std::unordered_set<std::pair<dev_t, ino_t>, GrepFileIdHash> seen;  /* files and directories of this run */
    std::string searchedPattern;        /* the pattern of the last search, as searched */
    char *pattern, *replacement;
    unsigned char backup, firstInteractive;
    std::vector<NodeItem *> checkIn;
    int editor;
    char *savedHelp;
    Widget busyWidget;
    std::vector<GrepReplaceRow> rows;   /* rows of the Replace dialog */
    std::vector<std::string> problems;  /* "file|reason" of files without a row */
    std::vector<std::string> notSearched;       /* why files were not searched, grep's words, */
    std::unordered_set<std::string> notSearchedSeen;  /* each once: rows at the end of the search */
    bool replaceRan;
    int nesting;                /* nested event loops running on the record */
    XtIntervalId refreshTimer;  /* shows the rows added to the frozen tree */
    XtIntervalId closeTimer;    /* closes the window once its search loops returned */
    long argsLimit;             /* room for one command line (GrepArgsLimit) */
    long argsSure;              /* room that every system gives (GrepArgsSure) */
    std::chrono::steady_clock::time_point walkEvents, walkShown, walkPolled;  /* last events, status and
                                                                          look at the children of a walk */
    std::chrono::steady_clock::time_point walkIdle;  /* since when no child of a walk runs */
    std::unordered_map<t_node *, int> fileMatches;  /* matching lines of each file item */
    std::vector<t_node *> staleLabels;  /* file items whose label lags behind their matches */
    std::string lastName;               /* the file of the last line, and its item */
    t_node *lastFile = nullptr;
    int *lastMatches = nullptr;         /* its count in fileMatches */
};

/* ---- window (grep_window.cc) --------------------------------------------- */

/* Opens the search window of WINDOW (or raises it and adds NODE's directory
   to Custom Path); NODE may be NULL. Returns the record. */
GrepTool *GrepOpenWindow(Widget w, ProjectWindow *window, NodeItem *node);
void GrepCloseWindow(GrepTool *tool);
void GrepStop(Widget w, GrepTool *tool);
void GrepSaveSettings(GrepTool *tool);
void GrepLampStart(GrepTool *tool);
void GrepLampStop(GrepTool *tool);
// A press on the blinking lamp pauses it; the next one lets it blink again.
void GrepLampPress(GrepTool *tool);
void GrepPresetCustomPath(GrepTool *tool, NodeItem *node);
void GrepAddCustomPath(GrepTool *tool, const char *directory);
void GrepSetStatus(GrepTool *tool, const char *text);
void GrepBusy(GrepTool *tool, bool on);
/* True while the window can be touched (not closing, shell alive). */
bool GrepAlive(GrepTool *tool);
/* Wires the project window's Search/Replace command to GrepOpenWindow;
   the settings go to the ini file INIPATH. */
void GrepInstall(const char *iniPath);
/* For tests and scripts (TARVEL_PRINT_SEARCH): the result rows shown,
   "search row: label x y" a line, and the middle of the replace controls,
   "search widget: name x y", then the line END. */
void GrepPrintForTests(GrepTool *tool, const char *end);
/* The ini file of the settings; empty: none are read or written. */
extern std::string grepIniPath;
/* Directory of the installation root's gnutools folder: the override when
   set (tests), else "gnutools" beside the running program. */
extern const char *grepGnuToolsDir;
std::string GrepGnuTool(const char *name);

/* ---- filters and history (grep_filters.cc) ------------------------------- */

int GrepLoadFilters(GrepTool *tool, const char *filtersText, char ***names);
int GrepSetFilterPatterns(GrepTool *tool, GrepFilter *filter, const char *text);
/* Compiles PATTERN (a shell wildcard) into *COMPILED (allocated when NULL);
   a NULL pattern releases it. 1 when it compiled. */
int GrepCompileFilePattern(const char *pattern, regex_t **compiled);
int GrepFilterMatches(GrepTool *tool, const char *name);
void GrepFreeFilters(GrepTool *tool);
/* Newly allocated text (XtMalloc) or NULL. */
char *GrepHistoryToText(l_list *history);
/* New list of XtMalloc'd strings, or NULL. */
l_list *GrepHistoryFromText(const char *text);
void GrepFreeHistory(l_list *history);
/* Moves PATTERN to the head of the history and of the pattern box. */
void GrepHistoryAdd(GrepTool *tool, const char *pattern);
/* Filter field and box: set-up and callbacks (window only). */
void GrepInitFilterField(GrepTool *tool);
void GrepApplyFilterText(Widget w, GrepTool *tool, bool lookUp);

/* ---- search run (grep_run.cc) -------------------------------------------- */

/* Wraps PATTERN for the Match Words (0x10) and Exact Match (0x20) FLAGS. */
std::string GrepWrapPattern(const std::string &pattern, unsigned flags);
void GrepStart(Widget w, GrepTool *tool);
int GrepAskInterrupt(Widget w, GrepTool *tool);
int GrepSearchFiles(GrepTool *tool);
/* Room for the strings and pointers of one command line: the system's
   ARG_MAX less what the environment takes. */
long GrepArgsLimit();
/* Room for the strings and pointers of one command line that the system
   takes at any stack size (128 KiB) less what the environment takes; 0
   when there is none. */
long GrepArgsSure();
/* Takes from the front of NAMES at most what fits beside FIXEDLENGTH into
   LIMIT (each name counted with its NUL and its pointer), at least one
   name; returns how many. */
size_t GrepBatchSize(const std::vector<std::string> &names, size_t from, long fixedLength, long limit);
/* Runs grep over all NAMES, several batches at once, and waits until the
   output of every batch is shown. */
void GrepRunBatch(GrepTool *tool, std::vector<std::string> &names);
/* Starts batches of NAMES while fewer than childSlots children run; the
   caller goes on meanwhile. */
void GrepQueueBatch(GrepTool *tool, std::vector<std::string> &names);
/* The child runner in steps: start a child of tool->childArgs behind the
   others (false when it could not, the reason in childError); wait for the
   end of the first child's output; reap it and show the rest of its
   output, then its exit status or -1 when it did not end by itself. */
bool GrepStartChild(GrepTool *tool);
int GrepWaitChild(GrepTool *tool);
int GrepFinishChild(GrepTool *tool);
/* Runs tool->childArgs as a child with /dev/null as standard input; returns
   its exit status, or -1 when it could not run or did not end by itself. */
int GrepRunChild(GrepTool *tool);
/* Ends and reaps every child; only the first one's output is shown. */
void GrepEndChild(GrepTool *tool);
/* One output line: the file name ended by NUL (grep -Z) or ':', the line
   number and ':', the text. */
void GrepAddResultLine(GrepTool *tool, std::string_view line);
void GrepOpenMatch(GrepTool *tool, t_node *item);
int GrepSearchTags(GrepTool *tool, const char *pattern);
/* The tags files a tags search reads (new NULL-terminated list, malloc)
   from the project, its tags options, the custom directories and whether
   they are walked; and the project's "-I" include options (malloc). The
   project tags set them; without them the search reads the tags files of
   the project's directory and the custom directories. */
extern char **(*grepTagsFilesProc)(PdbProject *project, const char *options, const char *const *custom,
                                   int recursive);
extern char *(*grepTagsIncludeProc)(PdbProject *project, const char *prefix);
int GrepTagMatches(const char *candidate, GrepTool *tool, int length);
void GrepResetResults(GrepTool *tool);
/* The result tree is frozen while a search runs and shown again every
   GREP_REFRESH_MS; GrepThawResults shows it for good. */
#define GREP_REFRESH_MS 200
void GrepFreezeResults(GrepTool *tool);
void GrepThawResults(GrepTool *tool);
/* A file name as the window shows it: bytes that are no characters of the
   locale written as "\xHH". */
std::string GrepShownName(const std::string &name);
/* Brings the labels "name (N matches)" ("1 match") of the file items up to date. */
void GrepUpdateFileLabels(GrepTool *tool);
/* Absolute directory of a Custom Path entry (relative ones from BASE). */
std::string GrepAbsoluteDir(const char *entry, const char *base);
/* The Custom Path field's directories, absolute. */
std::vector<std::string> GrepCustomDirectories(GrepTool *tool);
// " -IDIR" for each directory that the project's tools name in their
// include options (split at newline, ',', ';' and ':').
std::string GrepToolIncludeOptions(ProjectWindow *window);

/* ---- replace (grep_replace.cc) ------------------------------------------- */

void GrepReplace(Widget w, GrepTool *tool);
/* The sed script that replaces by REPLACEMENT exactly the hits of PATTERN
   that a search with FLAGS lists (GREP_IGNORE_CASE, GREP_MATCH_WORDS,
   GREP_EXACT_MATCH); the replacement goes in as typed unless FLAGS has
   GREP_REPLACE_PATTERN. */
std::string GrepSedScript(const char *pattern, const char *replacement, unsigned flags);
/* Runs sed over FILE into a temporary file beside it and renames that over
   FILE after sed succeeded; with BACKUP a copy FILE.bak is kept. sed is
   ended by Stop (replaceStop) or after replaceLimitMs (none when 0), and
   FILE then stays as it was. Returns 1 when replaced; else 0 with the
   reason in *WHY ("stopped", "sed did not finish within ..."). */
int GrepSedFile(GrepTool *tool, const char *sed, const char *expression, const char *file, bool backup,
                std::string *why);
void GrepFillReplaceList(GrepTool *tool);
/* Shows the Replace dialog and runs it until it is answered (modal). */
void GrepReplaceDialog(GrepTool *tool);
/* The run of the dialog's OK: every row handled. */
void GrepReplaceRun(GrepTool *tool);
/* Sets a check cell (4 Check-Out, 5 Check-In, 6 Interactive) of ROW. */
void GrepSetReplaceCell(GrepTool *tool, size_t row, int column, bool on);
int GrepInteractiveReplace(GrepTool *tool, NodeItem *node, const char *path, bool first);
/* Relabels the file item of PATH: its label up to the last ')' and SUFFIX. */
void GrepLabelFile(GrepTool *tool, const std::string &path, const std::string &suffix);
void GrepCheckInReplaced(GrepTool *tool);

#endif
