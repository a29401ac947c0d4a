// Shared between the sources of the log window; not for other subsystems.
#pragma once

#include <X11/IntrinsicP.h>

#include "log.h"

#include <Xm/Xm.h>

#include <vector>

// Tab and group icons, made once per process.
struct LogIcons {
    XjtIcon *marker = nullptr;
    XjtIcon *lamp[2] = {nullptr, nullptr};
    XjtIcon *markerLamp[2] = {nullptr, nullptr};
    XjtIcon *open = nullptr;
    XjtIcon *closed = nullptr;
};
extern LogIcons logIcons;

// Copy of a NULL-terminated environment array (the strings are shared;
// XtFree the array). NULL for NULL.
char **logCopyEnvironment(char **environment);
void logShowTabIcon(LogPage *page);
void logSetStatus(LogWindow *w, LogPage *page, const char *text);
void logSetSignalSensitive(LogWindow *w, Boolean on);
void logSetNavigationSensitive(LogWindow *w, Boolean on);
void logSetStopSensitive(LogWindow *w, Boolean on);
// Page lines: the tree's fonts and callbacks, the message colours.
void logAttachTree(LogPage *page);
// LogPageSetText, returning the item written (NULL for a page gone).
t_node *logPageSetText(LogPage *page, const char *text);
void logAllocColors(LogWindow *w, Widget tree);
// Appends TEXT (LENGTH bytes) to the page's top level as LogPageAppendText
// does, without selecting or showing the lines (the scroll bars wait for
// logShowAppended when held). With KEEP the oldest lines beyond the
// window's lineCountLimit go as in a command's page, told by a note.
// Returns the last item added, NULL when TEXT only continued the last one.
t_node *logAppendLines(LogPage *page, const char *text, size_t length, Boolean stamp, bool keep);
// After logAppendLines: tells what was dropped, updates the scroll bars and
// selects and shows the page's last line.
void logShowAppended(LogPage *page);
// Prints the page's shown rows and their places (TARVEL_PRINT_ROWS).
void logPrintRows(LogPage *page);
// Prompt bar: sensitivity follows the shown page's terminal.
void logPromptFollowShownPage(LogWindow *w);
void LogPromptKey(XtPointer closure, XEvent *event, Boolean *cont);
void LogPromptFocus(Widget w, XtPointer closure, XtPointer call);
// The page's child goes on being waited for (by its pid) after the page.
void logForgetChild(LogPage *page);
// The own shell's menu bar in its main window.
Widget LogCreateMenuBar(LogWindow *w, Widget mainWindow);
// Clicks and focus on a page tree: focus of the page, the popup.
void LogWatchView(LogWindow *w, Widget tree);
// The clones of the page's tree in the other views.
std::vector<Widget> logPageClones(LogPage *page);
// The page's tab label and/or icon in the other views.
void logSetCloneTabs(LogPage *page, XmString label, XjtIcon *icon, bool setIcon);
// Closes the page's pseudo terminal (master side).
void logCloseTerminal(LogPage *page);

// The reader of a page's output (log_reader.cc): a thread that reads the
// descriptor ahead of the page, into an inbox of fixed size.
struct LogReader;
// False: pages read their terminal in the event loop themselves (as when
// no thread can be started).
extern bool logReaderThreads;
// Starts reading FD (which stays open: the caller closes it after
// logReaderStop).
LogReader *logReaderStart(int fd);
// The descriptor that is readable while the reader has something to take.
int logReaderInputFd(LogReader *reader);
// Quiets the descriptor above until more is read.
void logReaderQuiet(LogReader *reader);
// Appends what was read to *BUFFER (malloc'd, LENGTH bytes and a NUL in
// SIZE allocated); *ENDED once the output has ended and all of it was
// taken.
void logReaderTake(LogReader *reader, char **buffer, size_t *length, size_t *size, bool *ended);
// Stops the thread and frees the reader; NULL is ignored.
void logReaderStop(LogReader *reader);
