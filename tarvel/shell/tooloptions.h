// The option pages of a tool (one per division, built from its items), the
// modal options desk of one tool, the modeless "Tools Options" window over
// several tools, and the IDE's own options dialog on top of them.
//
// Dialogs show and edit the items' current settings: on opening, the
// settings shown are saved (IDECfgCommit); OK reads the widgets back and
// saves again, Cancel goes back to the saved settings (IDECfgRevert).
#pragma once

#include <X11/Intrinsic.h>
#include <string>

#include "toolkit/desk.h"
#include "toolkit/idecfg.h"

// One item of a page and the desk item that shows it.
typedef struct AppPageItem {
    IDECfgItem *item;
    XjtDeskItem *widgets;
} AppPageItem;

// The widgets of one division while its page exists.
typedef struct AppDivisionPage {
    Widget form;            // the page form (the parent form without tips)
    Widget macroLabel;      // "Makefile macro - %s", or NULL
    int count;
    AppPageItem *items;     // XtMalloc
    IDECfgDivision *division;
    Boolean shared;         // shown for a division that shares this one
    Widget scrolled;        // the scrolled window of a page with tips
} AppDivisionPage;

// Builds the page of DIVISION (the division it shares, when it shares one)
// in the form PARENT, with the items of DESK's kind. With TIPS the items go
// into a scrolled window under the make macro's label and show their option
// as a tool tip. Returns the page (owned by its widgets: destroying the form
// frees it), or NULL after an item of an unknown type (shown as an error).
AppDivisionPage *AppCreateDivisionPage(XjtDesk *desk, Widget parent, IDECfgDivision *division, Boolean tips);
// Translations of a single-line field in which Return calls its activate
// callbacks and moves the focus on, rather than pressing the default button.
XtTranslations AppTextActivateTranslations(Widget text);
// The page that shows DIVISION (its shared division), or NULL.
AppDivisionPage *AppDivisionPageOf(IDECfgDivision *division);
// Detaches the page from its items at once (they may be freed next) and
// destroys its widgets when they are its own (a page with tips).
void AppDestroyDivisionPage(AppDivisionPage *page);
// Set the widgets of a shown division, or of every shown division of a
// tool, from the items' current settings.
void AppRefreshDivisionWidgets(IDECfgDivision *division);
void AppRefreshToolWidgets(IDECfgTool *tool);
// Reads the widgets of every shown division of TOOL into its items and
// returns the tool's option string built from them (leading and trailing
// blanks removed, blank runs compressed), in BUFFER.
const char *AppReadToolWidgets(IDECfgTool *tool, std::string &buffer);
// The same as a new text (XtMalloc), NULL when empty.
char *AppCollectToolOptions(IDECfgTool *tool);

// The modal options desk of TOOL on PAGE (1-based, clamped), titled TITLE
// (else the label or name of a tool's only division, else "Options"),
// transient for TRANSIENT. HOLDER, when given, keeps the desk between calls
// (it is made on the first). 2 when the user accepted: the tool's explicit
// option string is then the new one and the settings are saved; 0 after
// Cancel or the window manager's close.
int AppShowToolOptions(Widget parent, Widget transient, XjtDesk **holder, const char *title, IDECfgTool *tool,
                       int page);
// The desk kept in HOLDER by AppShowToolOptions and its folder (NULL for a
// desk of one page), for tests.
Widget AppToolOptionsFolder(XjtDesk *desk);

// Called when OK (reason 31) or Cancel (32) closes the "Tools Options"
// window.
enum { APP_TOOLS_OPTIONS_OK = 31, APP_TOOLS_OPTIONS_CANCEL = 32 };
typedef struct AppToolsOptionsCallbackStruct {
    int reason;
    XEvent *event;
} AppToolsOptionsCallbackStruct;
typedef struct AppToolsOptionsCallback {
    void (*callback)(XjtDesk *desk, XtPointer userData, AppToolsOptionsCallbackStruct *data);
    XtPointer userData;
} AppToolsOptionsCallback;

struct AppToolsOptionsWindow;
// Shows the "Tools Options" window over TOOLS (modeless); HOLDER keeps the
// window for the next call, which adds the tools not yet in its tree.
// Returns 0.
int AppShowToolsOptions(Widget parent, struct AppToolsOptionsWindow **holder, IDECfgTool **tools, int count,
                        const AppToolsOptionsCallback *callback);

// The widgets of a "Tools Options" window, for tests.
typedef struct AppToolsOptionsWidgets {
    XjtDesk *desk;
    Widget tree, pages, toolLabel, commandLabel, command, symbolicLabel, used, name, names, add, remove;
    IDECfgTool *shownTool;
    AppDivisionPage *shownPage;
} AppToolsOptionsWidgets;
Boolean AppToolsOptionsGetWidgets(struct AppToolsOptionsWindow *window, AppToolsOptionsWidgets *widgets);

// The IDE options dialog on PAGE (1 General ... 6 Log) over the options tool
// of the configuration root; 0 when there is none or the user cancelled.
int AppShowOptionsDialog(int page);
// The options desk that AppShowOptionsDialog keeps.
extern XjtDesk *appOptionsDesk;
// The revision-control options desk, kept between calls.
extern XjtDesk *appRcOptionsDesk;

// The revision-control back ends' options dialog: the options desk of the
// back end's tool on its first page. True when accepted.
Boolean AppRcToolOptions(Widget parent, const char *title, IDECfgTool *tool);
