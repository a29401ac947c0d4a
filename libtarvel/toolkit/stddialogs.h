/* Standard, selection and prompt dialogs: one-line calls over condit,
   desks and the tree list. */
#ifndef TOOLKIT_STDDIALOGS_H
#define TOOLKIT_STDDIALOGS_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of the standard dialogs (any other value is an information). */
enum { XJT_STD_ERROR = 1, XJT_STD_INFORMATION = 2, XJT_STD_MESSAGE = 3, XJT_STD_QUESTION = 4,
       XJT_STD_WARNING = 5 };

/* condit's icon kind of KIND; stores its button set (1 Yes/No for a
   question, else 2 OK) and, when *TITLE is NULL, the kind's title. */
int GetXjtDialogType(int kind, int *buttonSet, const char **title);
/* A message of KIND over WIDGET's window; TITLE NULL: the kind's title.
   1 for OK or Yes, 0 for No or the window manager's close, -1 on failure. */
int XjtShowStdDialog(Widget widget, const char *title, const char *text, int kind);
/* When errno is set: "An error occurred while ACTION OBJECT: <error>." and
   the error number is returned; 0 without a dialog otherwise. */
int XjtShowErrStrDialog(Widget widget, const char *title, const char *action, const char *object,
                        int kind);
/* XjtShowStdDialog with a printf text (at most 1023 characters). */
int XjtShowPrintfDialog(Widget widget, const char *title, int kind, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* A message with a toggle (TOGGLELABEL NULL: "Disable this message for
   next time") whose state *SET gives and takes. COUNT LABELS (consecutive
   NUL-terminated strings) replace the kind's buttons. The pressed button's
   number, 0 for the window manager's close or a re-entered call, -1 when
   the dialog was destroyed. */
int XjtShowDialogWithToggleExt(Widget widget, const char *title, const char *text,
                               const char *toggleLabel, const char *labels, int count,
                               int defaultButton, Boolean *set, int kind);
/* True when the first button was pressed. */
Boolean XjtShowDialogWithToggle(Widget widget, const char *title, const char *text,
                                const char *toggleLabel, Boolean *set, int kind);

/* Picks one of COUNT ITEMS from a list: its 1-based index, 0 when
   cancelled. */
int XjtSelectItemDialog(Widget widget, const char *title, const char *columnTitle, char **items,
                        int count, Boolean sort);
/* Picks several: on OK *ITEMS becomes an XtCalloc'd array of the chosen
   strings (the caller's, not copied; free the array with XtFree) and *COUNT
   their number, and True is returned. */
Boolean XjtSelectListDialog(Widget widget, const char *title, const char *columnTitle, char ***items,
                            int *count, int columns);

/* Prompts over WIDGET. Each returns True when OK was pressed and the fields
   were read back into the caller's buffers (each LENGTH + 1 bytes). A
   negative LENGTH in inputa asks for hidden input of at most -LENGTH
   characters. */
Boolean inputa(Widget widget, const char *title, const char *label, char *buffer, int length);
Boolean inputb(Widget widget, const char *title, const char *label, char *buffer, int length,
               int columns, int rows);
Boolean inputc(Widget widget, const char *title, const char *label1, char *buffer1, int length1,
               const char *label2, char *buffer2, int length2, int columns, int rows2);
Boolean inputd(Widget widget, const char *title, const char *label, char *buffer, int length,
               const char *toggleLabel, Boolean *boxState);
Boolean inpute(Widget widget, const char *title, const char *label1, char *buffer1, int length1,
               const char *label2, char *buffer2, int length2, const char *label3, char *buffer3,
               int length3, int columns, int rows3);
/* The text entered (XtMalloc, free with XtFree), NULL when cancelled or for
   a mode other than 0 (several lines), 1 (one line) and 1001 (hidden). */
char *XjtGetUserText(int mode, Widget widget, const char *initial, const char *label, const char *title);
/* Modify-verify callback of text fields; client data: 2 digits, 4 digits
   and ".", 8 hexadecimal digits. Other text is never changed as typed. */
void XjtTextVerifyCallback(Widget widget, XtPointer flags, XtPointer callData);

/* Prints "Abort: MESSAGE" on standard error and aborts. */
void botch(const char *message) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif
#endif
