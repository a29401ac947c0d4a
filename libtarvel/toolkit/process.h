/* Child processes started from windows, and pseudo terminals. */
#ifndef TOOLKIT_PROCESS_H
#define TOOLKIT_PROCESS_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called once a started child has ended: (widget, closure, program path).
   WIDGET is NULL when the widget was destroyed meanwhile. */
typedef void (*XjtProcessExitProc)(Widget widget, XtPointer closure, const char *program);

/* An exit procedure and its closure, handed to XjtRunProcessDefaultProc. */
typedef struct {
    XjtProcessExitProc procedure;
    XtPointer closure;
} XjtProcessExit;

/* The procedure XjtRunProcess starts commands with. */
typedef int (*XjtRunProgramProcType)(Widget widget, const char *commandLine);

/* Reports one step of XjtPtyOpen: (argument, printf format, device name). */
typedef void (*XjtPtyReportProc)(XtPointer argument, const char *format, const char *device);

/* NULL: XjtRunProcess uses XjtRunProcessDefaultProc. */
extern XjtRunProgramProcType xjtRunProgramProc;
/* Environment given to started programs; NULL: the process environment. */
extern char **xjtEnviron;

/* Marks the widget's window busy and starts COMMANDLINE with
   xjtRunProgramProc (or the default procedure without exit procedure).
   Returns that procedure's result. */
int XjtRunProcess(Widget widget, const char *commandLine);
/* Sets xjtRunProgramProc. */
void XjtSetRunCommand(XjtRunProgramProcType procedure);
/* Starts COMMANDLINE as a child whose standard input, output and error are
   a socket watched from the event loop; reports its failure over WIDGET
   when it ends. EXITPAIR (may be NULL) is called when it has ended.
   Returns the pid, or -1 when the socket pair, the argument vector or the
   fork cannot be made. */
int XjtRunProcessDefaultProc(Widget widget, const char *commandLine, XjtProcessExit *exitPair);
/* Full path of the program named by the first word of COMMAND, searched
   along PATH of ENVIRON (or of the process). Returns a new string (free
   with free), or NULL when not found. The directory of the last program
   found is tried first. */
char *XjtFindExecPath(const char *command, char **environ);
/* Forgets the directory of the last program found: the next look-up goes
   along PATH, as the first of the process does. */
void XjtForgetExecDir(void);

/* Opens a pseudo terminal. Returns the master descriptor and stores the
   slave's name (a static buffer) in *SLAVENAME; 0 when none could be opened.
   Each failing step is told to REPORT (may be NULL). */
int XjtPtyOpen(char **slaveName, XjtPtyReportProc report, XtPointer argument);
/* Makes the master descriptor non-blocking; returns the fcntl result. */
int XjtPtyParentInit(int master);
/* Prepares the slave in the child: line settings, discipline, TERM=dumb. */
void XjtPtyChildInit(int slave);
/* Sets the multiplexer device XjtPtyOpen tries first (NULL: "/dev/ptmx");
   for tests. */
void XjtPtySetMultiplexerPath(const char *path);

#ifdef __cplusplus
}
#endif
#endif
