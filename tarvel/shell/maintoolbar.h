// The main window's tool bar.
#pragma once

#include <X11/Intrinsic.h>

// The procedure a menu action of the action table runs.
typedef XtCallbackProc (*AppActionLookup)(const char *action);

// Builds and manages the main window's tool bar at the top of FORM: new
// project, import, save, a gap, edit file, run, a gap, tools options, each
// with its installed picture and greyed insensitive form, its short help
// and tip, and the procedure PROCEDURE_OF gives for its menu action.
// Returns the tool bar, NULL when none could be built.
Widget AppCreateToolBar(Widget form, AppActionLookup procedureOf);
