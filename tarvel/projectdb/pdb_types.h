/* Records of the project database.
 *
 * Every object of a project (target, macro, file, folder) lives in an array
 * of its PdbProject and is addressed from outside by a PdbObjectId only.
 * All memory of these records comes from malloc and is released with free.
 */
#ifndef TARVEL_PROJECTDB_PDB_TYPES_H
#define TARVEL_PROJECTDB_PDB_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- object identifiers ------------------------------------------------ */

typedef int PdbObjectId; /* kind << 20 | index; -1 means "none" */

#define PDB_KIND_MASK 0x0ff00000
#define PDB_INDEX_MASK 0x000fffff
#define PDB_KIND_SHIFT 20

enum PdbObjectKind {
    PDB_KIND_TARGET = 1,
    PDB_KIND_MACRO = 2,
    PDB_KIND_FILE = 3,
    PDB_KIND_UNIQUE = 4,
    PDB_KIND_FOLDER = 5
};

#define PdbMakeId(kind, index) ((int)(((unsigned)(kind) << PDB_KIND_SHIFT) | ((unsigned)(index) & PDB_INDEX_MASK)))
#define PdbIdKind(id) ((int)(((unsigned)(id) & PDB_KIND_MASK) >> PDB_KIND_SHIFT))
#define PdbIdIndex(id) ((int)((unsigned)(id) & PDB_INDEX_MASK))

/* First unique id of a new project. */
#define PDB_FIRST_UNIQUE_ID 0x400001

/* ---- error numbers (pdbError) ------------------------------------------ */

enum PdbErrorCode {
    PDB_ERR_PARSE = 512,        /* "Can't parse makefile" */
    PDB_ERR_DOUBLE_TARGET = 513,/* "Double target with one colon" */
    PDB_ERR_BAD_ID = 514,       /* "Bad target id passed to function" */
    PDB_ERR_SUFFIX_RULE = 515,  /* "Unknown suffixes conversion" */
    PDB_ERR_MACRO_LOOP = 516,   /* "There is a loop in macro definitions" */
    PDB_ERR_TARGET_LOOP = 517,  /* "There is a loop in targets" */
    PDB_ERR_FILE_TYPE = 518,    /* "Unrelevant file type for the operation" */
    PDB_ERR_INTERRUPTED = 519,  /* "Interrupted by user" */
    PDB_ERR_DUPLICATE_WORD = 520,/* "Duplicating of the word in the macro" */
    PDB_ERR_GENERIC = 521       /* "Error" */
};

/* ---- procedures handed in by the project editor ------------------------ */

typedef struct ProjectWindow ProjectWindow; /* the project editor's record; only passed through */

/* A tree path: element 0 holds the count n, elements 1..n the positions
 * from the top of the project tree down to a node. Allocated with malloc. */
typedef int *PdbTreePath;

typedef void (*PdbNodeProc)(ProjectWindow *window, int objectId, int *treePath);
typedef int (*PdbInterruptProc)(void *clientData);
typedef int (*PdbQuestionProc)(const char *question, unsigned buttonsAndIcon, void *clientData);

/* Answers of the question procedure. */
enum PdbQuestionAnswer {
    PDB_ANSWER_YES = 0,
    PDB_ANSWER_NO = 1,
    PDB_ANSWER_CANCEL = 2,
    PDB_ANSWER_YES_ALL = 3,
    PDB_ANSWER_NO_ALL = 4,
    PDB_ANSWER_NONE = 6 /* no question procedure is set */
};

/* Buttons-and-icon words the database asks with. */
#define PDB_ASK_ERROR 0x11     /* error notice, one button */
#define PDB_ASK_YES_NO 0x42    /* question with yes and no */
#define PDB_ASK_THREE 0x43     /* question with three choices (yes to all ...) */

/* ---- name tree --------------------------------------------------------- */

/* A node of an unbalanced binary search tree keyed by text: greater keys to
 * the left. The values are either an int list (PdbNameTreeAdd) or one
 * pointer owned by the tree (PdbNameTreeSet). */
typedef struct PdbNameTree {
    char *key;
    void *values;
    int count;
    struct PdbNameTree *left;
    struct PdbNameTree *right;
} PdbNameTree;

/* ---- suffixes ---------------------------------------------------------- */

typedef unsigned char PdbSuffixFlags;
#define PDB_SUFFIX_SOURCE 0x01
#define PDB_SUFFIX_ALLOCATED 0x10

typedef struct PdbSuffixType {
    char *suffix;
    PdbSuffixFlags *flags;
} PdbSuffixType;

typedef struct PdbSuffixRule {
    char *source;              /* source suffix, e.g. ".c" */
    char *target;              /* target suffix, e.g. ".o" */
    PdbSuffixFlags *sourceFlags;
    PdbSuffixFlags *targetFlags;
    char *commands;            /* every line begins with a tab */
} PdbSuffixRule;

/* ---- per-word edit records of targets and macros ----------------------- */

typedef struct PdbMemberEdit {
    char *word;
    char *command;
    int flags; /* 1 delete, 2 insert */
    char *user;
    struct PdbMemberEdit *next;
} PdbMemberEdit;
typedef PdbMemberEdit PdbEditMember; /* the name the edit-mark interface uses */

/* ---- macros ------------------------------------------------------------ */

enum PdbMacroFlags {
    PDB_MACRO_USER_DELETE = 0x01,
    PDB_MACRO_USER_INSERT = 0x02,
    PDB_MACRO_FIXED = 0x04,
    PDB_MACRO_LIST = 0x08,
    PDB_MACRO_SHOWN = 0x10,
    PDB_MACRO_SIMPLE = 0x20,
    PDB_MACRO_UNVISITED = 0x40,
    PDB_MACRO_DELETED = 0x80
};
#define PDB_MACRO_TREE (PDB_MACRO_LIST | PDB_MACRO_SHOWN)

typedef struct PdbMacro {
    char *name;
    char *value;
    int id;
    int partner;
    PdbMemberEdit *userEdits;
    char *userEditText;
    int treePos;
    unsigned char flags;
} PdbMacro;

/* ---- targets ----------------------------------------------------------- */

enum PdbRuleKind {
    PDB_RULE_SINGLE = 0,
    PDB_RULE_DOUBLE = 1,
    PDB_RULE_NAMED = 2,
    PDB_RULE_DEPLINE = 3
};

enum PdbTargetClass {
    PDB_CLASS_COMPLEX = 0,
    PDB_CLASS_SOURCE = 1,
    PDB_CLASS_OBJECT = 2,
    PDB_CLASS_PLAIN = 3,
    PDB_CLASS_IMPORTED = 4,
    PDB_CLASS_SPECIAL = 5
};

/* Target flags (field flags). */
#define PDB_TARGET_WORKING 0x01
#define PDB_TARGET_REVCTL 0x02
#define PDB_TARGET_PROJECT_FILE 0x04
#define PDB_TARGET_INCLUDE_FILE 0x08
/* Record flags (field recordFlags). */
#define PDB_TREC_PENDING_DELETE 0x01
#define PDB_TREC_PENDING_INSERT 0x02
#define PDB_TREC_DELETED 0x04
#define PDB_TREC_SCRATCH 0x08
/* An object file the project derived from a prerequisite while the
 * makefile was loaded (not read from the makefile, not added by the user). */
#define PDB_TREC_DERIVED 0x10

#define PDB_IDE_FLAGS_UNSET ((int)0x80000000u)

typedef struct PdbTarget {
    char *name;
    char *prerequisites;
    char *commands;
    int ruleKind;
    int id;
    int targetClass;
    unsigned char flags;
    union {
        struct { char *sourceDir, *includeDir, *objectDir; } complex;
        struct { int source; int linkedInto; } object;
        struct { char *stablePath, *workingPath; } imported;
    } data;
    PdbSuffixRule *suffixRules;
    int suffixRuleCount;
    int *deps;
    int depCount;
    PdbSuffixFlags *suffixFlags;
    PdbMemberEdit *memberEdits;
    char *editUser;
    int treeIndex;
    int type;
    int ideFlags;
    unsigned char recordFlags;
} PdbTarget;

/* ---- file objects ------------------------------------------------------ */

typedef struct PdbFileInfo {
    int id;
    char *displayName;
    char *typeName;
    int ideFlags;
    int folder;
    unsigned char sideFileMark;
} PdbFileInfo;

/* ---- folders ----------------------------------------------------------- */

enum PdbFolderKind {
    PDB_FOLDER_LOGICAL = 0,
    PDB_FOLDER_DIRECTORY = 'D',
    PDB_FOLDER_EXTERNAL = 'E',
    PDB_FOLDER_MAKEFILE = 'M'
};

#define PDB_FOLDER_DELETED 0x04
#define PDB_FOLDER_NOT_WRITTEN 0x08
#define PDB_FOLDER_MEMBERS_NOT_WRITTEN 0x10
#define PDB_FOLDER_INCLUDES 0x20
#define PDB_FOLDER_HAS_REMOVED 0x40

typedef struct PdbFolder {
    int id;
    char *name;
    char *path;
    int owner;
    int *members;
    int memberCount;
    int treePos;
    int kind;
    char **removed;
    int removedCount;
    char **ignore;
    int ignoreCount;
    char **exclude;
    int excludeCount;
    char **include;
    int includeCount;
    void *tags;
    int ideFlags;
    unsigned char flags;
} PdbFolder;

/* A remembered directory record of the ".tv_di" side file. */
typedef struct PdbFolderList {
    char *path;
    char **removed;
    int removedCount;
    char **ignore;
    int ignoreCount;
    char **exclude;
    int excludeCount;
    char **include;
    int includeCount;
    int kind;            /* 'D' or 'E' */
    char *name;          /* 'D': last component of the path; 'E': folder name */
    unsigned char taken; /* a folder took the entries */
} PdbFolderList;

/* ---- client data, change batch ---------------------------------------- */

/* Client data by object and key: a hashed index (treepath.cc). */
typedef struct PdbClientIndex PdbClientIndex;

enum PdbChangeKind {
    PDB_CHANGE_REMOVE = 1,
    PDB_CHANGE_REORDER = 2,
    PDB_CHANGE_INSERT = 4,
    PDB_CHANGE_RENAME = 5
};

typedef struct PdbChange {
    int kind;
    int parent;            /* kind 1: parent id (-1 top level) */
    PdbTreePath path;      /* kinds 2, 4, 5: owned copy */
    int *values;           /* kinds 1, 2, 4 */
    int count;             /* kinds 1, 2, 4: number of values; kind 5: parent id */
    int objectId;          /* kind 5: the renamed object */
    char *newName;         /* kind 5 */
    int first;             /* kind 5 */
    struct PdbChange *next;
    struct PdbChange *previous;
} PdbChange;

/* ---- conversion graph -------------------------------------------------- */

#define PDB_CELL_USER 0x01
#define PDB_CELL_EXISTS 0x02

typedef struct PdbConversionCell {
    char *command;
    char *tool;
    int targetType;
    int targetIndex;
    int sourceType;
    int sourceIndex;
    int flags;
} PdbConversionCell;

typedef struct PdbConversionGraph {
    int n;
    int *rowMap;
    int *columnMap;
    int *typeFlags;
    int columns, rows;
    int *typeIds;
    PdbConversionCell *cells;
    int *listSources;
    int *listTargets;
    char **listCommands;
    char **listTools;
    int listCount;
} PdbConversionGraph;

/* ---- unique ids -------------------------------------------------------- */

typedef struct PdbIdPair {
    int uniqueId;
    int objectId;
} PdbIdPair;

enum PdbMapSort { PDB_MAP_UNSORTED = 0, PDB_MAP_BY_OBJECT = 1, PDB_MAP_BY_UNIQUE = 2 };

typedef struct PdbUniqueIdMap {
    PdbIdPair *pairs;
    int count;
    int sorted;
} PdbUniqueIdMap;

/* ---- the project record ------------------------------------------------ */

enum PdbStateFlags {
    /* Opened from a plain makefile that no save has rewritten yet. */
    PDB_STATE_PLAIN_ON_DISK = 0x01,
    /* The project's folder stood on disk: it was opened or written there. */
    PDB_STATE_ON_DISK = 0x02,
    PDB_STATE_DEP_SECTION = 0x04,
    PDB_STATE_OBJ_SECTION = 0x08,
    PDB_STATE_PLAIN = 0x10,
    PDB_STATE_FRESH_TREE = 0x20,
    PDB_STATE_MARKS_STALE = 0x40,
    PDB_STATE_BULK_LOAD = 0x80
};

enum PdbLayoutFlags {
    PDB_LAYOUT_FILE_INFO_CHANGED = 0x01,
    PDB_LAYOUT_WORKING_DIR = 0x02,
    PDB_LAYOUT_NO_INCLUDES = 0x04
};

/* Tags flags of a project. */
#define PDB_TAGS_ADD_FILES 0x02
#define PDB_TAGS_REMOVE_REMOVED 0x08

/* Whether $(shell ...) may run for a project: asked once, kept until close. */
enum PdbShellPermission { PDB_SHELL_UNASKED = 0, PDB_SHELL_ALLOWED = 1, PDB_SHELL_REFUSED = 2 };

enum PdbNameTreeSlot {
    PDB_TREE_TARGETS = 0,
    PDB_TREE_FILES = 1,
    PDB_TREE_MACROS = 2,
    PDB_TREE_TYPES = 3,
    PDB_TREE_EXPANSION = 4,
    PDB_TREE_COUNT = 5
};

struct PdbVpath;

typedef struct PdbProject {
    struct PdbProject *self;
    char *projectDir;
    char *workingDir;
    char *makefilePath;
    char *projectName;
    char *description;
    char *comment;
    char *creationTime;
    char *author;
    char *version;
    char *importedFrom;
    PdbMacro *macros;
    int macroCount;
    PdbSuffixRule *suffixRules;
    int suffixRuleCount;
    PdbTarget *targets;
    int targetCount;
    PdbFolder *folders;
    int folderCount;
    int implicitDependencies;
    PdbUniqueIdMap uniqueIds;
    int nextUniqueId;
    char **files;
    int fileCount;
    PdbClientIndex *clientData;
    PdbNodeProc nodeProc;
    PdbInterruptProc interruptProc;
    ProjectWindow *nodeClient;
    void *interruptClient;
    PdbNameTree *nameTrees[PDB_TREE_COUNT];
    int lastTypeId;
    PdbChange *firstChange;
    PdbChange *lastChange;
    int *topLevel;
    int topLevelCount;
    int includesFolder;
    int rootFolder;
    struct PdbVpath *vpath;
    PdbConversionGraph *conversionGraph;
    PdbFolderList *dirRecords;
    int dirRecordCount;
    PdbQuestionProc questionProc;
    void *questionClient;
    int baseDepth;
    void *tagsRunner;
    unsigned char tagsMode;
    int tagsFlags;
    unsigned char stateFlags;
    unsigned char layoutFlags;
    /* Run-time only, not part of the makefile. */
    unsigned char shellPermission;
    /* The include lines of the makefile as written, each behind 'E' (it
     * stood before the first rule) or 'L' (after it); the writers put them
     * back there. */
    char **includeLines;
    int includeLineCount;
    /* Macros and targets that included files define: the include lines
     * bring them, so the writers leave them out. */
    int *includedIds;
    int includedIdCount;
    /* What a rewrite of a plain makefile cannot keep, one line each. */
    char *rewriteLosses;
    /* What $(info) and $(warning) reported while the makefile was read, one
     * line each, as make prints them. */
    char *makeMessages;
    /* The makefile's own text in order, for the writers (pdb_layout.h). */
    struct PdbLayout *layout;
} PdbProject;

#ifdef __cplusplus
}
#endif

#endif
