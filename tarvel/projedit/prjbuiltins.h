/* The project's handlers of the builtin calls in tool commands. */
#ifndef TARVEL_PROJEDIT_PRJBUILTINS_H
#define TARVEL_PROJEDIT_PRJBUILTINS_H

#include "builtins.h"
#include "prjwin.h"

/* A handler is the tool commands' BuiltinProc: (widget, evaluation flags,
   the call, the NodeItem the command runs for, another node). It returns
   its text (XtFree) or NULL for no text; a cancel sets PrjLastError to 2.
   File names come back as they are: the expander quotes them for the
   shell where the command goes to one. */
typedef struct PrjBuiltinHandler {
    const char *name;
    BuiltinProc handler;
} PrjBuiltinHandler;

/* The handlers by builtin name, ended by a NULL name. */
extern const PrjBuiltinHandler prjBuiltinHandlers[];
const PrjBuiltinHandler *PrjFindBuiltinHandler(const char *name);
/* Makes the handlers above the meaning of the builtins of tool commands. */
void PrjInstallBuiltinHandlers(void);

/* Opening a node for editing or read-only over a widget: the editor link
   fills these; while they are empty #TarvelEdit and #TarvelView open
   nothing. */
typedef void (*PrjNodeOpenProc)(Widget w, NodeItem *node);
extern PrjNodeOpenProc prjEditNodeProc;
extern PrjNodeOpenProc prjViewNodeProc;

/* The node's compiled file: PREFIX, "." (working copy in use) or the
   stable root, "/", the base name without extension and without a leading
   STRIP, ".", the first suffix of the type its file type converts to
   ("out" without one), SUFFIX; blanks at both ends removed. NULL for no
   node (XtFree). */
char *PrjCompiledNodeName(const char *prefix, const char *strip, const char *suffix, NodeItem *node);

#endif
