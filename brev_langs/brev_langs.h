/* The language module plug-in interface: the records of the exported table
 * StartPoints, the function records kept in a document's parser context and
 * the callbacks through which a module talks to the editor.  Shared by the
 * plug-in itself and by the programs that load it. */
#ifndef BREV_LANGS_H
#define BREV_LANGS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Colour classes of emitted tokens (low three bits select the render slot). */
enum {
  TokenText = 0,
  TokenComment = 1,
  TokenReservedWord = 2,
  TokenSpecialChars = 3,
  TokenStringConstant = 4,
  TokenPreprocessor = 5,
  TokenModule = 6,
  TokenWhiteSpace = 7,
  TokenPrototype = 8
};

/* Function-type bits of function records. */
enum {
  FunctionTypeFunction = 1,
  FunctionTypeClass = 2,
  FunctionTypeMethod = 4,
  FunctionTypeSubroutine = 8,
  FunctionTypeProcedure = 16,
  FunctionTypeConstructor = 32,
  FunctionTypeDestructor = 64,
  FunctionTypeOperator = 128,
  FunctionTypeObject = 256,
  FunctionTypeModule = 512,
  FunctionTypeTask = 1024,
  FunctionTypePackage = 2048,
  FunctionTypeEntry = 4096,
  FunctionTypeProtected = 8192,
  FunctionTypeProgram = 16384
};

/* Service kinds of a description's service list. */
enum {
  ServiceFunctionTypes = 2,
  ServiceTabSetting = 3,
  ServiceCompletion = 4,
  ServiceComments = 6,
  ServicePrototypes = 7,
  ServiceDependencies = 8,
  ServiceStatePacking = 9
};

typedef struct FunctionRec {
  char *name;        /* the heap's copy (SetFunctionName), NULL until named */
  int start;         /* first line, from 1; 0 = not set */
  int end;           /* last line; 0 = still open */
  int refs;          /* references held by stored line states */
  int type;          /* one FunctionType bit */
  int scanner;       /* free for the module */
  int pass;          /* the outlining pass that last opened it (module template) */
  struct FunctionRec *next;
  /* kept by the heap: the used list's back link and the index by start line */
  struct FunctionRec *prev;
  struct FunctionRec *hashNext;
  int key;           /* start line it is indexed under, 0 = not indexed */
  int inUse;         /* on the used list */
  int nth;           /* its place among the records that start on its line (0 first) */
} FunctionRec;

typedef struct FunctionBlock {
  FunctionRec *block; /* ten records, in one allocation after the node */
  struct FunctionBlock *next;
} FunctionBlock;

struct FunctionIndex;

/* A document's parser context. */
typedef struct FunctionsHeap {
  FunctionRec *freeList;
  FunctionRec *usedList;
  FunctionBlock *blocks;
  char *userKeywords; /* borrowed: " word word ..." */
  struct FunctionIndex *index; /* records by start line (function heap's own) */
  /* records that may hold no reference (made without one, or their count
     lowered): the end of an outlining pass looks at these only */
  FunctionRec **unreferenced;
  int unreferencedCount, unreferencedRoom;
} FunctionsHeap;

/* Editor callbacks handed to outliningProc. */
typedef int (*ParserReadProc)(void *client, char *buffer, int maxSize);
/* A reader may hand out its lines in place.  A scanner asks once a pass:
 * its first read's buffer begins with the PARSER_READ_ASK bytes (at least
 * that many asked for), and a reader that can answers PARSER_READ_IN_PLACE
 * instead of reading; any other reader just reads over them.  Once it has
 * answered so, maxSize PARSER_READ_LINE asks it for the rest of its
 * current line: `buffer` then points to a `const char *`, which it sets to
 * the text (valid until the line's end is emitted); it returns the bytes
 * up to the line's end plus one for the newline (which the text need not
 * hold) and goes on to the next line, or 0 at the end of the text. */
#define PARSER_READ_ASK "\177lines in place"
#define PARSER_READ_ASK_BYTES 16
#define PARSER_READ_IN_PLACE (-2)
#define PARSER_READ_LINE (-1)
typedef void (*ParserEmitProc)(void *client, int length, int colourClass, int level);
/* Returns the replaced state of the next line, NULL when it had none, or
 * PARSER_LINE_STOP when the scan is to end; with PARSER_LINE_STOP,
 * *inserted is 1 when text follows (the editor stopped early: the lines
 * below are unchanged) and 0 at the end of the text.
 * Called with *inserted set to -1, it instead replaces the state stored with
 * the line being scanned (before its end was emitted) by `state` and
 * returns the state it held (PARSER_LINE_STOP when there is none to
 * replace): so lines with equal states may share one. */
typedef void *(*ParserLineProc)(void *client, void *state, int *inserted);
#define PARSER_LINE_STOP ((void *)1)

typedef void *(*ParserInitProc)(char *parameters);
typedef void (*ParserDestroyProc)(void *context);
typedef char *(*ParserLineInfoProc)(void *state, int *start, int *end, int *type);
typedef void (*ParserFreeStateProc)(void *state, int line);
typedef int (*ParserCompareStateProc)(void *state);
typedef void (*ParserNoOpProc)(void);
typedef int (*ParserNavigateProc)(int direction, unsigned typeMask, void *state, int line);
typedef void (*ParserOutliningProc)(ParserReadProc read, ParserEmitProc emit,
                                    ParserLineProc line, void *client,
                                    int startClass, int startLevel,
                                    void *startState, int lineNo);
typedef void (*ParserSwitchProc)(int mode, void *context);

typedef struct ParserService {
  int kind;
  struct ParserService *next;
} ParserService;

typedef struct FunctionTypeName {
  int type;
  const char *name;
} FunctionTypeName;

typedef struct ServiceFunctionTypesRec {
  ParserService head;
  int count;
  const FunctionTypeName *names;
} ServiceFunctionTypesRec;

typedef struct ServiceTabSettingRec {
  ParserService head;
  int tab;
} ServiceTabSettingRec;

/* Symbol completion in three phases: start (file set: the document's path,
 * its compiler options, the cursor line up to the cursor and the cursor
 * column; returns non-NULL and stores the prefix length when a word ends at
 * the cursor), scan (file NULL, text set: adds the candidates of that text;
 * returns NULL) and finish (file and text NULL; length 0 scans the files
 * found as well): returns a malloc'd array of malloc'd words sorted with
 * strcmp and ended by NULL, or NULL when there is none.  The caller frees
 * the array and the words. */
typedef void *(*CompleteSymbolProc)(const char *file, const char *options, const char *text,
                                    int length, int *prefixLength);

typedef struct ServiceCompletionRec {
  ParserService head;
  CompleteSymbolProc complete;
} ServiceCompletionRec;

typedef struct CommentStyle {
  int type;              /* 1 line comment, 2 block comment */
  const char *menuName;
  const char *opening;
  const char *closing;   /* NULL for line comments */
} CommentStyle;

struct ServiceCommentsRec;
/* The menu name of style i. */
typedef const char *(*GetCommentNameProc)(const struct ServiceCommentsRec *service, int i);
/* Stores the opener of style i and, for a block style, its closer (NULL
 * for a line style); returns the style's type. */
typedef int (*CommentLineProc)(const struct ServiceCommentsRec *service, int i,
                               const char **opener, const char **closer);
/* Bytes to remove from the start (where 0) or the end (where 1) of a line
 * of `length` bytes: a comment string of a style with the blanks between it
 * and that end; stores the style's type; 0 when no style matches. */
typedef int (*UnCommentLineProc)(const struct ServiceCommentsRec *service, int index,
                                 const char *text, int length, int where, int *type);

typedef struct ServiceCommentsRec {
  ParserService head;
  int flags;
  int count;
  GetCommentNameProc getCommentName;
  CommentLineProc commentLine;
  UnCommentLineProc unCommentLine;
  const CommentStyle *styles;
} ServiceCommentsRec;

struct ServicePrototypesRec;
/* Whether a token of that class and text may begin a prototype; resets the
 * search. */
typedef int (*ProtoSearchStartProc)(struct ServicePrototypesRec *service, int cls,
                                     const char *text, int length);
/* Judges the next token: the code (0 the prototype ends in this token after
 * the character at the offset, 1 it belongs to it, 2 neutral, 3 stop) in
 * the low 16 bits, the offset in the high 16 bits. */
typedef int (*ProtoBuildProc)(struct ServicePrototypesRec *service, int cls, const char *text,
                              int length);
#define PROTO_CODE(result) ((result) & 0xffff)
#define PROTO_OFFSET(result) (((unsigned)(result) >> 16) & 0xffff)

typedef struct ServicePrototypesRec {
  ParserService head;
  ProtoSearchStartProc searchStart;
  ProtoBuildProc buildProto;
  void *words[6]; /* words[0]: the search state, NULL until a search runs */
} ServicePrototypesRec;

typedef struct ServiceDependenciesRec {
  ParserService head;
  void (*makeDep)(void);
  void (*collectDeps)(void);
} ServiceDependenciesRec;

/* Line states kept as bytes while the editor holds the lines away from
 * every view.  packStates writes the `count` distinct states of a group of
 * lines (states[i] held by holders[i] of them, each state once) to a
 * malloc'd buffer (its length in *length): the bytes hold references of
 * their own on the function records the states name, and the lines' holds
 * on the live states are let go (a state no other line holds is freed).
 * NULL when `context` is not a context of the module's: nothing changed.
 * unpackStates makes the states of such bytes again, equal in content, into
 * states[0..count), states[i] held by holders[i] lines; they take over the
 * references the bytes held.  0, or -1 when the bytes are not such bytes
 * (nothing made).  Neither procedure frees a function record.  trimStates
 * gives memory of states freed since back to the system where it can; the
 * editor calls it when it has packed a number of lines' states away (with
 * `all` 0: the module may wait until enough was freed). */
typedef unsigned char *(*PackStatesProc)(void *context, void *const *states, const int *holders,
                                         int count, size_t *length);
typedef int (*UnpackStatesProc)(void *context, const unsigned char *bytes, size_t length,
                                void **states, const int *holders, int count);

typedef struct ServiceStatePackingRec {
  ParserService head;
  PackStatesProc packStates;
  UnpackStatesProc unpackStates;
  void (*trimStates)(int all);
} ServiceStatePackingRec;

typedef struct ParserFeatures {
  int contextOutlining;
  int smartIndent;
  int autoIndent;
  ParserService *services;
} ParserFeatures;

typedef struct ParserDescription {
  const char *key;
  const char *title;
  ParserInitProc initParserProc;
  ParserDestroyProc destroyParserProc;
  const ParserFeatures *features;
  ParserLineInfoProc lineInfoProc;
  ParserFreeStateProc freeStateProc;
  ParserCompareStateProc compareStateProc;
  ParserNoOpProc reservedProc;
  ParserNavigateProc funcListNavigateProc;
  ParserOutliningProc outliningProc;
  ParserSwitchProc switchParserProc;
} ParserDescription;

/* Scope entry and line state of the modules' common procedures. */
typedef struct ScopeEntry {
  int value;
  int type;
  FunctionRec *function;
} ScopeEntry;

typedef struct ParserState {
  int moduleWord;
  int depth;
  int startCondition;
  int refs;            /* lines that hold it (states of equal lines are shared) */
  ScopeEntry *entries; /* depth entries; NULL when depth is 0 */
} ParserState;

/* The exported table: description pointers ended by NULL. */
extern const ParserDescription *const StartPoints[];

/* Looks a description up by exact key in a StartPoints table; NULL when the
 * key is NULL or not listed. */
static inline const ParserDescription *
FindParserDescription(const ParserDescription *const *table, const char *key)
{
  if (!table || !key)
    return 0;
  for (; *table; table++) {
    const char *a = (*table)->key, *b = key;
    while (*a && *a == *b)
      a++, b++;
    if (*a == *b)
      return *table;
  }
  return 0;
}

/* First service node of a kind in a description, NULL when none. */
static inline const ParserService *
FindParserService(const ParserDescription *d, int kind)
{
  const ParserService *s = d && d->features ? d->features->services : 0;
  while (s && s->kind != kind)
    s = s->next;
  return s;
}

#ifdef __cplusplus
}
#endif
#endif
