/* The process status window: the machine's processes as a configurable
 * command lists them, in a sortable table refreshed periodically, with a
 * signal sent to the selected one. One window per program run. */
#ifndef TARVEL_PROJEDIT_PRJPS_H
#define TARVEL_PROJEDIT_PRJPS_H

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

/* One process line of the command's output (or its header). */
struct PrjPsRow {
    std::string text;          /* the columns joined with "|" */
    int pid = 0;
    std::vector<float> values; /* per column; PRJ_PS_NO_NUMBER where none */
};

#define PRJ_PS_NO_NUMBER 3.4028235e38f

/* The output of one run: the header row first, then a row per process. */
struct PrjPsTable {
    std::vector<PrjPsRow> rows;
    int columns = 0;
    std::vector<bool> numeric; /* per column */
};

/* The user's ini file the window keeps its settings in ("Process Status
   Geometry"); the program sets it. */
extern std::string prjPsIniPath;

/* Opens the window over W's shell (made at the first call, shown and
   refreshed at the later ones). */
void PrjProcessStatusWindow(Widget w);
/* Reads the output LINES of COMMAND into TABLE (lines holding the command
   text skipped). False, with the reason in *WHY, when the header has no
   PID column or there are no lines. */
bool PrjPsParse(const std::vector<std::string> &lines, const char *command, PrjPsTable &table, std::string *why);
/* Runs COMMAND through the shell ("COLUMNS=2048 COMMAND 2>/dev/null") and
   parses its output, with messages over PARENT for what fails (and the
   question to change a command that printed nothing). False when no
   table was read. */
bool PrjPsRun(Widget parent, std::string &command, PrjPsTable &table);

#endif
