/* What the project dialogs share: a time text, the user's full name, a
 * Return key that moves from field to field, a one-line entry dialog with
 * a Browse button, and the busy cursor shown while a dialog is built. */
#ifndef TARVEL_PROJEDIT_PRJDLGUTIL_H
#define TARVEL_PROJEDIT_PRJDLGUTIL_H

#include <X11/Intrinsic.h>
#include <time.h>

#include <string>

/* LABEL in `' quotes, for a title or message; as it is when it holds
   quotes of its own (a root folder's "Root of 'Makefile'"), which would
   nest. */
std::string PrjQuotedLabel(const char *label);

/* TIME as "%a %b %d %H:%M:%S %Y" in one static buffer that the next call
   overwrites. */
char *PrjFormatTime(const struct tm *time);

/* The effective user's full name: the GECOS text of the password entry,
   else the login name, else the toolkit's user name, else ""; cut at its
   first ',' or ';' and trimmed. A new string (XtFree). */
char *PrjGetUserFullName(void);
/* The same rule over the given texts (GECOS, then LOGIN, then FALLBACK;
   NULL counts as empty). A new string (XtFree). */
char *PrjFullNameOf(const char *gecos, const char *login, const char *fallback);

/* The translations that make osfActivate and a plain Return call a single-
   line field's activateCallback list; NULL until the first call of
   PrjInstallActivateTranslations, which also adds the action "tv_activate"
   to W's application context. */
extern XtTranslations prjActivateTranslations;
void PrjInstallActivateTranslations(Widget w);
/* The action "tv_activate": calls W's activateCallback list with
   {XmCR_ACTIVATE, EVENT}. */
void PrjActivateAction(Widget w, XEvent *event, String *params, Cardinal *count);
/* activateCallback: the focus moves to the widget NEXT (its insertion
   cursor to the end of a text); an insensitive NEXT passes the activation
   on along its own chain; a NEXT below an unmanaged ancestor stops it;
   NULL activates the default button of the dialog. */
void PrjFocusNextField(Widget w, XtPointer next, XtPointer callData);

/* Kinds of PrjBrowseEntryDialog's Browse button. */
enum { PRJ_BROWSE_FILE = 0, PRJ_BROWSE_PROGRAM = 1, PRJ_BROWSE_DIRECTORY = 2 };

/* A one-line entry with a " Browse..." button that chooses a file, a
   program or a directory (KIND), kept in *CACHE (the dialog widget) from
   one call to the next. VALUE (MAXLENGTH + 1 bytes) gives the start text
   and takes the answer as typed, less the blanks around it. With LABELCOUNT
   above 0 a radio box "Execution mode:" offers the NUL-separated LABELS,
   starting on *SELECTED (1-based), which takes the choice. Returns 1 on
   OK, 0 for Cancel or a closed window (VALUE and *SELECTED unchanged). */
int PrjBrowseEntryDialog(Widget parent, Widget *cache, const char *title, const char *filter, char *value,
                         int maxLength, int kind, const char *labels, int labelCount, int *selected);

/* The shared file selection of the main window (kinds 0 file, 1 program):
   1 with the chosen path in RESULT; DIRECTORY and PATTERN give the start.
   Set by the program; without it Browse offers only directories. */
extern int (*prjFileSelectionProc)(Widget w, const char *title, int kind, const char *filters, char *directory,
                                   char *pattern, char *result);

#ifdef __cplusplus
#include <string>
/* The text of an XmText widget. */
std::string PrjTextOf(Widget text);

/* Why NAME (a file or directory name, or a path) cannot be held by a
 * project, naming the character: make would read it as part of its own
 * syntax. Empty when the name can be held as it is. */
std::string PrjNameRefusal(const std::string &name);
/* The same for a project's root, subdirectory or name, which also may not
 * hold a blank or tab: the projects list of the varn server separates its
 * fields with blanks. */
std::string PrjProjectNameRefusal(const std::string &name);

/* The watch cursor on W's shell for the life of the object. */
struct PrjBusyCursor {
    explicit PrjBusyCursor(Widget w);
    ~PrjBusyCursor();
    PrjBusyCursor(const PrjBusyCursor &) = delete;
    PrjBusyCursor &operator=(const PrjBusyCursor &) = delete;
    Widget shell = nullptr;
    Cursor cursor = 0;
};
#endif

#endif
