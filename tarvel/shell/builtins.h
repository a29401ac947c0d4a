// Builtin calls in tool commands: "#TarvelName" or "#TarvelName(arg, ...)"
// inside a command text. A command is parsed once into pieces (plain texts
// and call trees); when it runs, each call is evaluated by its handler and
// the results are spliced between the texts.
//
// All texts, nodes and arrays come from the Xt allocators.
#pragma once

#include <X11/Intrinsic.h>

struct BuiltinNode;

// A handler: (widget, evaluation flags, the call, the node the command runs
// for, another node). Returns a new text (XtMalloc, the caller frees it) or
// NULL for no text; sets PrjLastError to stop the evaluation.
typedef char *(*BuiltinProc)(Widget widget, int flags, BuiltinNode *call, void *node, void *other);

// One row of the builtin table. `fileName` marks builtins whose result is
// a file or directory name (with blanks around it at most).
typedef struct BuiltinEntry {
    const char *name;
    BuiltinProc proc;
    int args;
    unsigned char fileName;
} BuiltinEntry;

enum { BUILTIN_TEXT = 0, BUILTIN_CALL = 1 };

// One piece of a parsed command: a text, or a call with its arguments.
typedef struct BuiltinNode {
    int kind;                   // BUILTIN_TEXT or BUILTIN_CALL
    char *text;                 // the text; for a call its last result or NULL
    const BuiltinEntry *entry;  // the builtin of a call (NULL: unknown name)
    BuiltinNode **args;         // argument pieces of a call
    int argCount;
} BuiltinNode;

// A command: its text and, once parsed, its top-level pieces.
typedef struct BuiltinCommand {
    BuiltinNode **nodes;
    int nodeCount;
    char *text;
} BuiltinCommand;

// Evaluation flags. BUILTIN_STOP_ON_CANCEL and BUILTIN_STOP_ON_CANCEL2 make
// a cancelled call end the expansion; BUILTIN_FOR_SHELL says that the
// command line goes to /bin/sh, so file-name results are quoted (a handler
// whose result mixes names with tool text quotes the names itself);
// BUILTIN_QUOTED_BY_CALLER leaves that quoting to the caller, which knows
// where the result stands in the line.
enum { BUILTIN_STOP_ON_CANCEL = 0x2, BUILTIN_STOP_ON_CANCEL2 = 0x8, BUILTIN_FOR_SHELL = 0x100,
       BUILTIN_QUOTED_BY_CALLER = 0x200 };

// Status of the last evaluation step: 0 fine, 2 cancelled by the user,
// else a system error number.
extern int PrjLastError;

// Parses COMMAND's text into its pieces: 0, or 1 after the messages of the
// errors found (the command then has no pieces). Messages go over PARENT.
int BuiltinParse(Widget parent, BuiltinCommand *command);
// Parses COUNT commands in order; 1 at the first that fails, else 0.
int BuiltinParseList(Widget parent, BuiltinCommand *commands, int count);
// Evaluates one call piece: its call arguments first, then its handler.
// Returns the handler's result (new text) or NULL. With BUILTIN_FOR_SHELL a
// file-name result comes back quoted for /bin/sh; the results of calls that
// are arguments are not quoted (the outer handler places them).
char *BuiltinEvaluate(Widget widget, int flags, BuiltinNode *call, void *node, void *other);
// The command line of a parsed command: its texts and its calls' results
// in order. NULL when an evaluation failed (PrjLastError says why); a
// cancelled call only drops its result unless FLAGS has a stop bit.
char *BuiltinExpand(Widget widget, int flags, BuiltinCommand *command, void *node, void *other);
// The table row named exactly NAME, or NULL.
const BuiltinEntry *BuiltinLookup(const char *name);
// Installs the handler of builtin NAME (the project editor gives them
// their meaning); returns the handler it replaces, NULL for an unknown name.
BuiltinProc BuiltinSetHandler(const char *name, BuiltinProc proc);
// The text of argument N (0-based) of a call: a text argument's text or a
// nested call's result; "" when absent.
const char *BuiltinArgument(const BuiltinNode *call, int n);

// Frees the pieces of a command (not the command record nor its text).
void BuiltinFreeNodes(BuiltinCommand *command);
