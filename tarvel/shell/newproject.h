// New and imported projects from the main window (newproject.cc).
#pragma once

#include <X11/Intrinsic.h>

#include "prjnewproj.h"

// The new-project flow for PATH ("" or a name under the projects home, or
// a path): the dialog, then the project made; the new window or NULL.
ProjectWindow *AppNewProject(Widget w, const char *path);
// The import flow: the dialog (when SHOWDIALOG), then the import of the
// request's kind; the new window or NULL. The request is freed.
ProjectWindow *AppImportProject(Widget w, ProjectImportRequest *request, Boolean showDialog);
// Fills the project editor's slots for new and imported projects.
void AppInstallNewProjects(void);
// The menu and tool bar procedures "new_project" and "import_project".
void AppNewProjectProc(Widget w, XtPointer, XtPointer);
void AppImportProjectProc(Widget w, XtPointer, XtPointer);
// For tests and scripts (TARVEL_PRINT_TREE): the tree of a project just
// opened from FILE, or that it did not open (projwindows.cc).
void AppPrintOpenedProject(ProjectWindow *window, const char *file);
