/* The project's handlers of the builtin calls in tool commands. */
#ifndef TARVEL_PROJEDIT_PRJBUILTINS_H
#define TARVEL_PROJEDIT_PRJBUILTINS_H

#include "prjwin.h"

/* A handler computes the builtin's text for NODE from its evaluated
   arguments (ARGS, COUNT) and returns it (XtFree), or NULL for no text;
   a cancel sets PrjLastError to 2. */
typedef char *(*PrjBuiltinProc)(Widget w, int flags, const char *const *args, int count, NodeItem *node);

typedef struct PrjBuiltinHandler {
    const char *name;
    PrjBuiltinProc handler;
} PrjBuiltinHandler;

/* The handlers by builtin name, ended by a NULL name. */
extern const PrjBuiltinHandler prjBuiltinHandlers[];
const PrjBuiltinHandler *PrjFindBuiltinHandler(const char *name);

#endif
