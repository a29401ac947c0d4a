/* Message dialogs with marked-up text. */
#ifndef TOOLKIT_DIALOGS_H
#define TOOLKIT_DIALOGS_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "toolkit/icons.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The dialog built last (NULL once it ended), its work area, an icon that
   replaces the kind's icon when set, and the cursor shown over the buttons
   of a waiting dialog (None: none). */
extern Widget xjtConditWidget;
extern Widget xjtConditWorkWidget;
extern XjtIcon *xjtConditIcon;
extern Cursor xjtDeskTopCursor;
/* While set (a shut-down no one waits on, as a signal's), no message
   dialog with OK alone is shown: condit writes its title and plain text
   to standard error and answers with the default button at once. A
   question is still asked. */
extern Boolean xjtConditToStderr;
/* While set (a shut-down that must end whatever is up, as SIGTERM's), no
   dialog waits at all: a question's title and plain text go to standard
   error too, and it answers 0, as after the window manager's close. */
extern Boolean xjtConditUnanswered;

/* Icon kinds of condit. */
enum { XJT_CONDIT_NONE = 0, XJT_CONDIT_ERROR = 1, XJT_CONDIT_INFORMATION = 2,
       XJT_CONDIT_QUESTION = 3, XJT_CONDIT_WARNING = 4 };

/* Shows a modal message dialog over PARENT (NULL: the parent widget or the
   top level) with TITLE, an icon of ICONKIND, the marked-up TEXT and a row
   of buttons: BUTTONSET 0 OK/Cancel, 1 Yes/No, 3 the COUNT labels in LABELS
   (consecutive NUL-terminated strings), any other OK. DEFAULTBUTTON is the
   1-based default; negative: do not wait. A negative BUTTONSET builds the
   dialog without showing it. Returns the pressed button's number, 0 after
   the window manager's close, -1 when no dialog was shown, it or its parent
   was destroyed, or the call did not wait. */
int condit(Widget parent, const char *title, int iconKind, const char *text,
           const char *labels, int count, int defaultButton, int buttonSet);
/* Shows TEXT with the buttons its kind needs: Yes and No under a question
   (ICONKIND XJT_CONDIT_QUESTION), OK alone under an error, information,
   warning or plain message. Returns as condit: 1 for Yes or OK. */
int XjtShowMessage(Widget parent, const char *title, int iconKind, const char *text);
/* Takes down the dialog recorded in xjtConditWidget, if any. */
void del_condit(void);
/* Renders the marked-up TEXT as a stack of labels and separators in the
   form PARENT. Returns the last widget made, or NULL. */
Widget XjtCreateCompoundLabels(Widget parent, const char *text);
/* Appends TEXT (tabs expanded, "\n" breaking lines) in CHARSET to XMSTRING
   (may be NULL). Returns the new compound string; both inputs are freed. */
XmString AddStringToXmString(XmString xmString, const char *text, XmStringCharSet charset);

#ifdef __cplusplus
}
#endif
#endif
