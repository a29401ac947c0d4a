// Programs a test starts and relies on (window manager, X server, our own
// servers): each is checked, and when it is not running the test can say
// which one and why instead of failing later on an unrelated check.
#pragma once
#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

struct TvtHelper {
    std::string name;    // how messages call it (the program's base name)
    pid_t pid = -1;
    int errFd = -1;      // its error output, a temporary file without a name
    int status = 0;      // wait status once it ended
    bool ended = false;
};

// Starts ARGV (ARGV[0] looked up in PATH when it has no '/') as H, its
// standard error into a temporary file; OUTFD >= 0 becomes its standard
// output, otherwise that goes to the same file. The child leads a process
// group of its own and is killed when the test process ends. Returns false
// when the process could not be made.
bool TvtStartHelper(TvtHelper &h, const std::vector<std::string> &argv, int outFd = -1);
// "" while H runs; otherwise why it does not: "NAME is not installed
// (not found in PATH)", "NAME exited with status N" or "NAME was killed by
// signal N", followed by the last lines of its standard error.
std::string TvtHelperGone(TvtHelper &h);
// The last lines (at most 2000 bytes) of what H wrote to its error file.
std::string TvtHelperErrors(const TvtHelper &h);
// Stops H and what it started (its process group) with SIG, waits for it
// and closes its error file.
void TvtStopHelper(TvtHelper &h, int sig = SIGTERM);

// A child of this process that ended and was not yet collected, described
// as "NAME (pid N) exited with status S" (or "was killed by signal S"); ""
// when there is none. The child stays uncollected for its owner.
std::string TvtEndedChild();

typedef struct _XDisplay Display;
// Runs the small window manager of the tests (twm, placing windows where
// they ask) on DPY once for this process; it stops when the process ends.
// Returns "" when it runs, otherwise why not (naming twm, with its error
// output).
std::string TvtStartWindowManager(Display *dpy);
// Stops the window manager TvtStartWindowManager started, if any, and waits
// until DPY's root window is free again.
void TvtStopWindowManager(Display *dpy);
