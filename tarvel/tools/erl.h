/* Build-output filters: the tables read from tarvel.filters, and the engine
   that classifies output lines of build tools into errors and warnings and
   rewrites them into the normalised error line

       type "path" line text

   Plain code over libc: the output stream that feeds the engine from a
   pseudo terminal lives with the log window (log.h). All records and texts
   here come from malloc. */
#ifndef TOOLS_ERL_H
#define TOOLS_ERL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of pattern items, the token codes of the filters file. */
enum {
    ErlText = 257,
    ErlFileName = 259,
    ErlNumber = 260,
    ErlLineNumber = 261,
    ErlNewline = 262,
    ErlString = 263
};

#define ERL_MAX_PATTERN 30
#define ERL_MAX_OUTPUT 10
#define ERL_MAX_CAPTURES 9
#define ERL_DIRECTORY_SIZE 1024
#define ERL_TEXT_MAX 1023

typedef struct ErlPatternItem {
    int kind;                   /* ErlText ... ErlString */
    char *text;                 /* literal of a text item, without quotes */
    unsigned char capture;      /* 1..9 for a string item with a digit */
    unsigned short length;      /* bytes of a text item's literal */
} ErlPatternItem;

typedef struct ErlOutputItem {
    int capture;                /* 0 for a text item */
    char *text;
} ErlOutputItem;

typedef struct ErlRule {
    const char *entryName;      /* name of an entry that holds the rule */
    const char *type;           /* a text of the type table */
    unsigned char lineCount;    /* newline items in the pattern */
    unsigned char segment;      /* unused: each stream keeps its own */
    int patternCount;
    int outputCount;
    ErlPatternItem pattern[ERL_MAX_PATTERN];
    ErlOutputItem output[ERL_MAX_OUTPUT];
    int index;                  /* position among all rules (0-based) */
} ErlRule;

typedef struct ErlEntry {
    char *name;
    signed char ruleCount;
    ErlRule **rules;
} ErlEntry;

/* A rule of a group with the position of its entry in the group. */
typedef struct ErlGroupRule {
    int entry;
    const ErlRule *rule;
} ErlGroupRule;

typedef struct ErlGroup {
    char *name;
    signed char entryCount;
    ErlEntry *entries;
    int ruleCount;              /* the rules of all entries, in the order */
    ErlGroupRule *rules;        /* they are tried: most specific first */
} ErlGroup;

/* The group whose entries read every line of output that the group of the
   running tool leaves plain (and every line before the first tool line). */
#define ERL_ANY_OUTPUT_GROUP "any_output"

/* The program-wide tables. */
extern signed char erlGroupCount;
extern ErlGroup *erlGroups;
extern int erlRuleCount;        /* rules built, used or not */
extern unsigned erlTablesGeneration; /* changes whenever the tables do */

/* Classification state of one run of output: the directory prefix, the
   selected group and the captures of the filters. The log window embeds
   it in its output stream; tests and benchmarks use it alone. */
typedef struct ErlState {
    char directory[ERL_DIRECTORY_SIZE];
    int group;                  /* 1-based index into erlGroups, 0 none */
    char *fileName;
    int lineNumber;
    char *captures[ERL_MAX_CAPTURES + 1]; /* 1..9 used */
    int itemFirst, itemLast;
    unsigned char *segments;    /* current segment of each rule */
    int segmentCount;
    void *page;                 /* handed to the tool lookup */
    char *enteredFrom[16];      /* directories before make's "Entering" lines */
    int enteredDepth;
    unsigned char anyOutput;    /* lines no tool group decides are read by
                                   the group ERL_ANY_OUTPUT_GROUP */
} ErlState;

/* Name of the build tool whose command begins with WORD (set up by the log
   window: project and global tools), or NULL. */
typedef const char *(*ErlToolLookupProc)(void *page, const char *word);
extern ErlToolLookupProc erlToolLookup;

/* Reads PATH into the tables. NULL on success, else a message (malloc,
   the caller frees): "%s : File not found" or "%s (%d) : %s". Tables built
   before an error stay in use. */
char *ErlReadFilters(const char *path);
/* Reads filters from TEXT (NAME names it in messages); as ErlReadFilters. */
char *ErlReadFiltersText(const char *text, const char *name);
/* Frees the tables (tests reading several files in one process). */
void ErlFreeFilters(void);
/* The type table's text equal to WORD, or NULL. */
const char *ErlErrorTypeName(const char *word);

/* Frees the captures and the file name, sets the line number to 0. */
void ErlClearCaptures(ErlState *state);
/* Sets the current segment of every rule of group GROUP (1-based) to 0. */
void ErlResetGroup(ErlState *state, int group);
/* Frees what STATE holds (captures, segments); it can be used again. */
void ErlStateRelease(ErlState *state);
/* Classifies *LINE (malloc text) in STATE: -1 directory line, 0 plain,
   1 error, 2 warning. White space is cut from the end of the line; an
   error or warning is rewritten into the normalised line (*LINE is
   reallocated). The rules of the current tool's group are tried most
   specific first (most texts and numbers); with anyOutput set, a line the
   tool's group leaves plain goes on to the group ERL_ANY_OUTPUT_GROUP. */
int ErlClassifyLine(char **line, ErlState *state);
/* Forward matcher: true when the items K..itemLast of RULE match TEXT. */
int ErlMatchRule(ErlState *state, const char *text, int k, const ErlRule *rule);

#ifdef __cplusplus
}
#endif
#endif
