/* Tags files of projects: the tags runner, which keeps one tags file in
   etags format up to date by running `etags` (or the project's own tags
   command) over queued file names and by dropping the sections of given
   files, and the project tags, which bind runners to a project and its
   directory folders, collect, remove and list the tags files a tags
   search looks in.

   File names travel as NULL-terminated arrays, so that a name holding
   blanks, commas or colons stays one name: one argument to the command,
   found again in the file's section headers. */
#ifndef TOOLS_TAGS_H
#define TOOLS_TAGS_H

#include "projectdb/pdb_types.h"

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a runner reports (client data, text, kind, process id). */
enum TagsReportKind {
    TAGS_REPORT_DONE = 1,    /* "Done.\n", or NULL when more queued names follow at once */
    TAGS_REPORT_STARTED = 2, /* the whole command line, with the child's pid */
    TAGS_REPORT_OUTPUT = 3,  /* the child's output and the runner's messages */
    TAGS_REPORT_ERROR = 4    /* the child could not be started */
};
typedef void (*TagsReportProc)(void *clientData, const char *text, int kind, int pid);

typedef struct TagsRunner TagsRunner;
struct TagsRunner {
    char *path;            /* the tags file */
    int pid;               /* the running child, 0 when none */
    char **commandPrefix;  /* the words before the file names (NULL-terminated) */
    void *queuedNames;     /* names still to pass to the command */
    void *queuedRemovals;  /* names whose tags are still to be removed */
    void (*run)(TagsRunner *runner);
    TagsReportProc report;
    int (*add)(TagsRunner *runner, const char *const *names, const char *command, const char *message);
    int (*remove)(TagsRunner *runner, const char *const *names);
    int freePending;
    void *clientData;
    /* the child's output */
    int fd;
    XtInputId inputId;
};

/* One command line holds at most this many characters. */
#define TAGS_COMMAND_MAX 20480

/* New runner for the tags file PATH (freed with TagsRunnerFree). */
TagsRunner *TagsRunnerCreate(const char *path, TagsReportProc report, void *clientData);
/* Frees the runner now, or when the output of its running child ends. */
void TagsRunnerFree(TagsRunner *runner);
/* Queues NAMES for COMMAND (a command line; NULL or empty: the
   installation's etags with "-a -o" and the tags file) and starts a child
   when none runs. MESSAGE, when given, is reported first. 1 when NAMES is
   NULL or empty, else 0. */
int TagsRunnerAddFiles(TagsRunner *runner, const char *const *names, const char *command, const char *message);
/* Removes the sections of NAMES from the tags file, after the running
   child when there is one. 0. */
int TagsRunnerRemoveFiles(TagsRunner *runner, const char *const *names);

/* The installation root that gnutools/ is taken from: the folder of the
   running program unless set (tests set the build tree's root). */
const char *TagsInstallRoot(void);
void TagsSetInstallRoot(const char *root);

/* ---- project tags ------------------------------------------------------ */

/* The runner of the project (id -1 or a target id) or of a directory
   folder of kind 'D' or 'E', created on first use; REPORT and CLIENTDATA
   replace the runner's when REPORT is given. *isFolder tells which. NULL
   for other ids. */
TagsRunner *TagsProjectRunner(PdbProject *project, int id, int *isFolder, TagsReportProc report, void *clientData);
/* The project's tags file: its working directory and ".TAGS.tv" (a new
   text, free). */
char *TagsProjectFile(PdbProject *project);
/* New NULL-terminated array (free with TagsFreeNames) of the readable
   current paths of the ids whose file type searches symbols, each once;
   NULL when there is none. */
char **TagsFileList(PdbProject *project, const int *ids, int count);
void TagsFreeNames(char **names);
/* Collects the tags of the ids (a single -1: the whole project) into the
   project's and the directory folders' tags files. ASK: a collection the
   user started, which may ask whether the project's own tags command may
   run. 0, or 521 when the project runner cannot be had. */
int TagsCollect(PdbProject *project, const int *ids, int count, TagsReportProc report, void *clientData, int ask);
/* Drops the tags of the files from the project tags file. 0. */
int TagsRemoveFiles(PdbProject *project, char **names, int count);
/* New text (free): PREFIX, a blank and the project's working directory,
   then the same for each external folder's directory. */
char *TagsIncludeOptions(PdbProject *project, const char *prefix);
/* New NULL-terminated list (free each and the list) of the tags files a
   tags search looks in, from the "-t" and "-I" options, the external
   folders and the custom directories (CUSTOM: NULL-terminated, may be
   NULL), walked when RECURSIVE. NULL when there is none. */
char **TagsFilesForSearch(PdbProject *project, const char *options, const char *const *custom, int recursive);

/* Fills the project database's pdbTagsHooks. */
void TagsInstallHooks(void);

/* Whether a file type searches symbols; set by the project editor. NULL:
   every type does. */
extern int (*tagsTypeSearchesSymbols)(PdbProject *project, const char *typeName);

/* The user's answers about the project's own tags commands, kept in the
   user's settings (default $HOME/.tarvel/tags_commands). */
void TagsSetAllowedCommandsFile(const char *path);
int TagsCommandAllowed(PdbProject *project, const char *command);
/* 0, or an errno value when the settings could not be written. */
int TagsAllowCommand(PdbProject *project, const char *command);

#ifdef __cplusplus
}
#endif

#endif
