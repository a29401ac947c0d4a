/* Fields of parameter lists, and checks of files with their messages. */
#ifndef TOOLKIT_PARAMS_H
#define TOOLKIT_PARAMS_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the buffer GetParameter and GetParameterExt write into: a
   field is cut at XJT_PARAMETER_MAX - 1 characters. */
#define XJT_PARAMETER_MAX 1024

/* The configuration file being read and its current line (0: none); kept
   up to date by the configuration readers, named in messages. */
extern const char *xjtConfigFileName;
extern unsigned long xjtConfigFileLine;

/* Copies field |N| (1-based) of LIST, fields separated by ',' or ';',
   into BUFFER (at most SIZE bytes with the NUL). MODE 16 turns quotes
   off. Returns the number of fields counted up to it (|N| when it exists);
   when it does not and N > 0, shows an error naming the configuration
   file and line, and returns 0. */
int GetParameterN(const char *list, char *buffer, size_t size, int n, int mode);
/* GetParameterN with a buffer of XJT_PARAMETER_MAX bytes. */
int GetParameterExt(const char *list, char *buffer, int n, int mode);
/* GetParameterExt with quotes on. */
int GetParameter(const char *list, char *buffer, int n);

/* Checks PATH for an operation (CODE, see the table of err_msg; negative:
   report at once) and shows the matching error or overwrite question over
   WIDGET. Returns 0 when the check passes; the error dialog's result; for
   the question 1 after "Overwrite" (the file is removed), 2 "Cancel", 3
   the window manager's close, -2 no dialog. */
int err_msg(Widget widget, const char *path, int code);
int err_msg_(Widget *widget, const char *path, int *code);
/* Error box "Insufficient memory!"; returns condit's result. */
int ins_mem(void);

#ifdef __cplusplus
}
#endif
#endif
