/*
 * vc_backend.h: records shared by the revision-control front end and the
 * version-control plug-in vc_backends.so.
 *
 * The records cross the boundary between two separately built objects, so
 * their field order is fixed and every field is one machine word (a pointer
 * or a 32-bit int padded to a word) unless marked otherwise.
 */
#ifndef VC_BACKEND_H
#define VC_BACKEND_H

#include "vc_cfg.h"

#ifdef __cplusplus
extern "C" {
#endif

struct RCSRequest;
struct RCSModuleDescription;

/* Action codes. */
enum {
  RCS_GET_REPOSITORY = 1,
  RCS_INIT = 2,
  RCS_LOGIN = 3,
  RCS_LOGOUT = 4,
  RCS_CREATE = 5,
  RCS_CHECKOUT = 6,
  RCS_EDIT = 7,
  RCS_GET = 8,
  RCS_GET_DEFAULT = 9,
  RCS_CHECKIN = 10,
  RCS_REMOVE = 11,
  RCS_UNDO = 12,
  RCS_GET_DEFAULT_VERSION = 13,
  RCS_GET_NEXT_VERSION = 14,
  RCS_CHECK_REPOSITORY = 15,
  RCS_GET_COMMENT = 16,
  RCS_CHANGE_LOG = 17,
  RCS_LOCK = 18,
  RCS_UNLOCK = 19,
  RCS_SET_DEFAULT_VERSION = 20,
  RCS_BUILD_REVISION_TREE = 21,
  RCS_FREE_REVISION_TREE = 22,
  RCS_CONVERT_HEADER = 23,
  RCS_GET_PROJECT_OPTIONS = 24,
  RCS_CHECKIN_ALL = 25,
  RCS_UPDATE_ALL = 26,
  RCS_CHECK_ACTION = 27,
  RCS_GET_REPOSITORY_CONTENTS = 28,
  RCS_FREE_REPOSITORY_CONTENTS = 29,
  RCS_SWITCH_REVISION = 30,
  RCS_ADD_DIRECTORY = 31,
  RCS_REMOVE_DIRECTORY = 32,
  RCS_GET_CONFLICTS = 33,
  RCS_CREATE_PROJECT = 34,
  RCS_NEW_PROJECT_LABEL = 35,
  RCS_GET_STATUS = 36,
  RCS_GET_LOG_HEADERS = 37,
  RCS_IMPORT_PROJECT = 38,
  RCS_GET_NEW_PROJECT_OPTIONS = 39,
  RCS_CREATE_INITIAL = 40,
  RCS_IMPORT_PROJECT_LABEL = 41,
  RCS_GET_CONFLICT_LINES = 42,
  RCS_CREATE_TAG = 43,
  RCS_START_BRANCH = 44,
  RCS_SWITCH_TO_TAG = 45,
  RCS_MERGE_BRANCH = 46,
  RCS_RENAME = 47,
  RCS_SWITCH_TO_TRUNK = 48
};

/* Action flags. */
enum {
  RCS_AF_SHELL = 0x1,
  RCS_AF_PTY = 0x2,
  RCS_AF_NEEDS_REPOSITORY = 0x4,
  RCS_AF_NEEDS_VERSION = 0x8,
  RCS_AF_KEEP_PATHS = 0x10,
  RCS_AF_ADD_DIRS = 0x20,
  RCS_AF_WRITE_IGNORE = 0x40,
  RCS_AF_PASSWORD = 0x80,
  RCS_AF_REFRESH_AFTER = 0x100
};

/* Module flags. */
enum {
  RCS_MF_IN_PRJ = 0x1,
  RCS_MF_IN_FILE_DIR = 0x2,
  RCS_MF_RETRIEVE_AFTER_UNDO = 0x4,
  RCS_MF_CUT_PATHS = 0x8,
  RCS_MF_COPY_ASIDE = 0x10,
  RCS_MF_OWN_WORKAREA = 0x20,
  RCS_MF_RELEASE_UNCHANGED = 0x40
};

/* Request flags. */
enum {
  RCS_RF_KNOWN = 0x2,
  RCS_RF_LOGIN = 0x10,
  RCS_RF_CANCELLED = 0x20,
  RCS_RF_FULL_STATE = 0x40,
  RCS_RF_NO_DESCEND = 0x80,
  RCS_RF_DIR_EXISTED = 0x100,
  RCS_RF_PASSWORD_ASKED = 0x200,
  /* The name's history ends in a removed revision (kept aside, as CVS's
     Attic): it has a history, and a new file of that name is added again. */
  RCS_RF_REMOVED = 0x400
};

/* Request status values. */
enum {
  RCS_OK = 0,
  RCS_NOT_IMPLEMENTED = 1,
  RCS_MISSING_FIELD = 2,
  RCS_EXPAND_FAILED = 3,
  RCS_FAILED = 4
};

/* File entry state flags. */
enum {
  RCS_FE_LOCKED = 0x400,
  RCS_FE_CHANGED = 0x800,
  RCS_FE_DIRECTORY = 0x1000
};

/* Revision record kinds. */
enum { RCS_REV_PLAIN = 0, RCS_REV_LOCKED = 1, RCS_REV_BRANCH = 2 };

/* Host callback codes. */
enum {
  RCS_HOST_ASK_PASSWORD = 1,
  RCS_HOST_STATUS = 2,
  RCS_HOST_ASK_MESSAGE = 3, /* in: the file asked for, or NULL; out: the message */
  RCS_HOST_PROCESS_EVENTS = 4,
  RCS_HOST_LOG_TEXT = 5,
  RCS_HOST_LOGIN_REQUIRED = 6,
  RCS_HOST_CONFLICT = 7,
  RCS_HOST_STARTED = 8,
  RCS_HOST_FINISHED = 9,
  RCS_HOST_WORKING_PATH = 10,
  RCS_HOST_ASK_TEXT = 11
};

typedef int (*RCSActionProc)(const char *templ, struct RCSRequest *req);
/* The host callback: returns 0 when it answered. Strings it hands out
 * through *arg are XtMalloc'd and freed by the back end with XtFree. */
typedef int (*RCSHostCallback)(int code, struct RCSRequest *req, void **arg);
typedef void (*RCSMacroHook)(struct templ_macro **list);
/* Completion of a child: exit status (as waitpid reported it), the output
 * (XtMalloc'd, ownership passes on) and the request. */
typedef int (*RCSCompletionProc)(int status, char *output, struct RCSRequest *req);

typedef struct RCSAction {
  long code;
  const char *label;
  const char *templ;
  RCSActionProc proc;
  const char *progress;
  long flags;
  long reserved;
} RCSAction;

typedef struct RCSModuleDescription {
  const char *name;
  const char *long_name;
  const char *key;
  const RCSAction *actions;
  long action_count;
  long flags;
  IDECfgTool *options_tool;
  IDECfgTool *new_project_tool;
  IDECfgTool *import_tool;
  const char *default_options;
  XjtMenuItem *project_menu;
  XjtMenuItem *source_menu;
  XjtMenuItem *directory_menu;
  const char *ignore_patterns;
  long capabilities;
  RCSMacroHook macro_hook;
  void *options_division;
  char *user_options;
  char *new_project_options;
  RCSHostCallback host;
} RCSModuleDescription;

typedef struct RCSFileEntry {
  char *path;
  long state;
  long date;
  char *revision;
  char *author;
  char *locker;
  struct RCSFileEntry *next;
  /* the path text follows the record */
} RCSFileEntry;

typedef struct RCSRevision {
  char *revision;
  char *symbols;
  char *author;
  long date;
  char *log;
  long kind;
  char *locker;
  char *work;
  struct RCSRevision *first_child;
  struct RCSRevision *successor;
  struct RCSRevision *list_link;
} RCSRevision;

/* One action call. Allocated zero-filled and freed by the front end; string
 * fields are malloc'd (the plug-in frees and replaces them with free/strdup). */
typedef struct RCSRequest {
  char **environment;
  int (*done)(struct RCSRequest *req);
  void *owner;
  RCSModuleDescription *module;
  void (*free_proc)(struct RCSRequest *req);
  long flags;
  const RCSAction *entry;
  char *src;
  char *wrk;
  char *rc;
  char *ver;
  char *status_text;
  char *message;
  char *options;
  char *prj;
  char *prjname;
  char *ignore;
  long status;
  char *output;
  long pid;
  RCSRevision *rev_tree;
  RCSRevision *rev_list;
  RCSFileEntry *entries;
  char *saved_dir;
  char **extra_env;
} RCSRequest;

/* The table of modules, ended by a null pointer. */
extern RCSModuleDescription *const VC_backends[];

/* Framework. */
/* The first entry of the module's table with this code, or null. */
const RCSAction *rcsFindActionByType(const RCSModuleDescription *module, int code);
/* The name of an action code (static text), "RCS_undefined" when unnamed. */
const char *RCSActionName(int code);
/* Expands a command template for the request, target being what $@,
   $(@D) and $(@F) name. Every value a macro inserts is quoted as one word
   for the place it stands in: for /bin/sh when the request's entry has
   RCS_AF_SHELL, else for XjtCreateArgList. Returns a malloc'd string (the
   caller frees it) or null when a macro failed or a line grew too long. */
char *Xpand_RCS_Macros(const char *templ, const char *target, RCSRequest *req);
/* The same for a path pattern (such as "$(@D)/RCS/$(@F),v"): values are
   inserted as they are. malloc'd result or null. */
char *rcsExpandPattern(const char *templ, const char *target, RCSRequest *req);
/* What a macro handler of a back end (a macro hook) returns for a value:
   a malloc'd text that the expansion turns into one quoted word. */
char *rcsMacroValue(const char *value);
/* Changes to the action's directory, shows its progress text, logs and
   starts the command. Returns the child's pid, or -1 when nothing was
   started (the directory is then restored). */
int rcsExecuteCommand(const char *command, RCSCompletionProc completion, RCSRequest *req);
/* Starts a child on a socket pair or (RCS_AF_PTY) a pseudo terminal, split
   into arguments or (RCS_AF_SHELL) through /bin/sh -c, and watches its
   output from the event loop. Returns the pid, or -1 (for a missing pseudo
   terminal with "Cannot create ptys !" in the request's output). */
int RCSExecute(int action_flags, const char *command, char **environment,
               RCSCompletionProc completion, RCSRequest *req);
/* Common end of a completion: takes over output (malloc'd), sets the
   status from the exit status, restores the directory and returns what
   the request's done function returns. */
int rcsExecuteDone(int status, char *output, RCSRequest *req);
/* Shows a progress text ("%s" standing for SRC) through the host. */
void rcsShowStatus(const char *format, RCSRequest *req);
/* Appends a text to the revision-control log through the host. */
void rcsShowInLog(const char *text, RCSRequest *req);
/* Creates the missing directories of an absolute path (mode 0755 before
   the umask). 0, or -1 for a relative path or a failure. */
int rcsCreatePath(const char *path);
/* Replaces every needle in the malloc'd text; returns the text, or a new
   malloc'd string when it had to grow (the old one is then freed). */
char *str_replace(const char *needle, const char *replacement, char *text);
/* A push button of a module menu that runs the action CODE. */
XjtMenuItem rcsMenuItem(const char *label, int code, const char *help);
/* Calls the host callback of the request's module; -1 when there is none.
   arg may be null for codes that carry nothing. */
int rcsHostCall(RCSRequest *req, int code, void **arg);
/* Replaces a malloc'd string field by a copy of value (null clears it). */
void rcsSetString(char **field, const char *value);
/* Runs a command through /bin/sh with standard error joined, waiting for
   it; the command and each output line go to the log. Returns the output
   (malloc'd, never null; the caller frees it). */
char *rcsRunShell(const char *command, RCSRequest *req);
/* The same without logging the command: each output line goes to the log
   and, when LINE is given, to LINE with CLOSURE. */
char *rcsRunShellLines(const char *command, RCSRequest *req, void (*line)(const char *text, void *closure),
                       void *closure);
/* Every child of a back end reads /dev/null as its standard input (but one
   whose action answers a password prompt, which reads the answer) and may
   run this many seconds (TARVEL_VC_TIME_LIMIT in the environment, else
   900); then it is ended with its process group, and its output ends with
   a line that says so. */
long rcsChildTimeLimit(void);

/* Default procedures. */
int defRCSaction(const char *templ, RCSRequest *req);
int defRepositoryRCSaction(const char *templ, RCSRequest *req);
int defExecuteAction(const char *templ, RCSRequest *req);
int defCheckRepositoryRCSaction(const char *templ, RCSRequest *req);
int defRmRCSaction(const char *templ, RCSRequest *req);
int defSetNextVersion_action(const char *templ, RCSRequest *req);
int defConvertHeaderAction(const char *templ, RCSRequest *req);
int defFreeRevTreeRCSaction(const char *templ, RCSRequest *req);
int defFreeRepContentsAction(const char *templ, RCSRequest *req);
int TouchSourceAction(const char *templ, RCSRequest *req);
int defRenameSource(const char *templ, RCSRequest *req);
int OKAction(const char *templ, RCSRequest *req);
int defaultExecDoneCallback(int status, char *output, RCSRequest *req);
/* Expands templ for the request's SRC and starts it: 1 when started, else
   0 with status 3 (expansion) or 4 (start). */
int rcsRunTemplate(const char *templ, RCSCompletionProc completion, RCSRequest *req);

/* GNU RCS. */
int rcsCheckinAction(const char *templ, RCSRequest *req);
int rcsGetDefaultVersionAction(const char *templ, RCSRequest *req);
int GNURCS_BuildRevTreeRCSaction(const char *templ, RCSRequest *req);
int rcsGetProjectOptionsAction(const char *templ, RCSRequest *req);
int rcsRepositoryContentsAction(const char *templ, RCSRequest *req);
int rcsGetStatusAction(const char *templ, RCSRequest *req);
int rcsImportProjectAction(const char *templ, RCSRequest *req);
int rcsUpdateAllAction(const char *templ, RCSRequest *req);
int rcsCheckinAllAction(const char *templ, RCSRequest *req);
void RCS_DupDirTree(const char *src, const char *dst, RCSRequest *req, const char *repo_name,
                    const char *get_command, const char *pattern, int recurse,
                    void (*line_callback)(const char *line, RCSRequest *req, const char *dst));
long rcsParseDate(const char *text);

/* SCCS. */
int sccsExecuteAction(const char *templ, RCSRequest *req);
int sccsRemoveAction(const char *templ, RCSRequest *req);
int sccsGetDefaultVersionAction(const char *templ, RCSRequest *req);
int sccsBuildRevTreeAction(const char *templ, RCSRequest *req);
int sccsGetProjectOptionsAction(const char *templ, RCSRequest *req);
int sccsConvertHeaderAction(const char *templ, RCSRequest *req);
int sccsGetStatusAction(const char *templ, RCSRequest *req);
int sccsRepositoryContentsAction(const char *templ, RCSRequest *req);
int sccsImportProjectAction(const char *templ, RCSRequest *req);
int sccsUpdateAllAction(const char *templ, RCSRequest *req);
int sccsCheckinAllAction(const char *templ, RCSRequest *req);

/* CVS. */
int cvsExecuteAction(const char *templ, RCSRequest *req);
int cvsBuildRevTreeAction(const char *templ, RCSRequest *req);
int cvsCheckAction(const char *templ, RCSRequest *req);
int cvsGetProjectOptionsAction(const char *templ, RCSRequest *req);
int cvsNewProjectOptionsAction(const char *templ, RCSRequest *req);
int cvsRepositoryContentsAction(const char *templ, RCSRequest *req);
int cvsGetStatusAction(const char *templ, RCSRequest *req);
int cvsGetConflictsAction(const char *templ, RCSRequest *req);
int cvsConflictLinesAction(const char *templ, RCSRequest *req);
/* Builds the revision tree of the request from the text of `cvs log`
   (records in the revision list, root in the revision tree); status 0. */
int GNURCS_BuildTreeFromRLOG(const char *text, RCSRequest *req);

/* Modules and option tools. */
extern RCSModuleDescription rcsModule, sccsModule, cvsModule, prcsModule, p4Module;
extern IDECfgTool rcsTool, rcsImportTool, cvsTool, cvsNewPrjTool, cvsImportTool, sccsTool,
    p4Tool, p4NewPrjTool;

#ifdef __cplusplus
}
#endif

#endif
