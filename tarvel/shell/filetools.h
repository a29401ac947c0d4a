// The main window's file tools: editing a file in the editor server,
// running a program in a terminal, the shared file selection and files
// dropped on a selection desk.
#pragma once

#include <X11/Intrinsic.h>
#include <string>

#include "widgets/FileSD.h"

struct ProjectWindow;

// Size of the path buffers of the selection calls.
enum { APP_PATH_BUFFER = 4096 };
// Kinds of the shared selection.
enum { APP_SELECT_FILE = 0, APP_SELECT_PROGRAM = 1, APP_SELECT_DIRECTORY = 2 };

// The projects manager's editor originator (0 none) and its close report.
extern int appEditorOriginator;
void AppEditorOriginatorClosed(int id, long flag, XtPointer data);
// Opens PATH in the editor server (a missing file is created after asking,
// anything but a regular file refused); the editor id, or 0.
int AppEditFile(Widget w, const char *path);
// The editor callback of those files: "reopen", "open PATH [LINE]" and
// "error TEXT" messages; anything else is ignored.
void AppEditorCallback(XtPointer data, long flag, int editor, char *text);
// Asks a yes/no question: 1 yes. appAskHook, when set, answers instead.
int AppAsk(Widget w, const char *question);
extern int (*appAskHook)(const char *question);

// The terminal's command line for COMMAND with the argument text, its
// every word quoted for the command-line splitter; "" when the runner
// $(TARVEL)/tarvelloadpgm is missing or cannot be run.
std::string AppTerminalCommandLine(const char *command, const char *title, const char *argument);
// Starts COMMAND in the terminal emulator (option -terminal, else xterm)
// through our runner; the terminal ends with W. 1, or 0 when the runner is
// missing (told to the user).
int AppRunInTerminal(Widget w, const char *command, const char *title, const char *argument, char **environment);
// Splits off LINE's first word as XjtCreateArgList reads it: PROGRAM gets
// that word with its quotes and backslashes removed, REST the text after
// the blanks that follow it, as written.
void AppSplitProgramWord(const char *line, std::string *program, std::string *rest);
// Runs a command line as the Run a Program dialog's MODE says: 1 the log
// window, 2 a terminal (the program word split off as the splitter reads it,
// the rest its argument text), 3 without a shell.
void AppRunCommandLine(Widget top, const char *line, int mode);

// The shared modal selection on the dialog "tarvelSelectFile": 1 when
// something was chosen (its absolute path in RESULT), else 0; DIRECTORY and
// PATTERN get the desk's at the end. Buffers of APP_PATH_BUFFER bytes.
int AppFileSelection(Widget w, const char *title, int kind, const char *filters, char *directory, char *pattern,
                     char *result);
int AppSelectFile(Widget w, const char *title, const char *filters, char *directory, char *pattern, char *result);
int AppSelectProgram(Widget w, const char *title, char *directory, char *pattern, char *result);
// The directory chooser from START; the fourth argument is not used.
int AppSelectDirectory(Widget w, const char *title, const char *start, const char *unused, char *result);
// The selection desk while it exists (for tests), and its geometry in the
// ini section "File Selection Geometry": applied to a desk, stored from it.
Widget AppFileSelectionDesk(void);
void AppApplyFileSelectionGeometry(Widget desk);
void AppStoreFileSelectionGeometry(Widget desk);
Boolean AppFileIconProc(Widget desk, struct stat *st, char *path, XjtIcon **icon);

// Files dropped on a desk: copied (a directory with its contents) or moved
// (a source removed only after all of it was copied) into DIRECTORY, or
// linked there; what failed is shown in one message. The number done.
int AppCopyFiles(Widget w, const char *directory, char **files, int count, Boolean move);
int AppLinkFiles(Widget w, const char *directory, char **files, int count);
void AppFileTransferDone(Widget desk, struct ProjectWindow *window, XmFileSDTransferCallbackStruct *transfer);

// Menu procedures "edit" and "run".
void AppEditProc(Widget w, XtPointer, XtPointer);
void AppRunProc(Widget w, XtPointer, XtPointer);
// Tools > Difference Tool...: asks for the two files to compare, one after
// the other, and starts the difference program on them; nothing starts
// when either is cancelled or names no readable file.
void AppDiffToolProc(Widget w, XtPointer, XtPointer);
