// The tool configuration: the file tarvel.cnf with its build tools (option
// pages of option items), build rules between file types and the file
// types themselves, read into the configuration root `appConfig`; the
// lookups of tools and file types; the Tools Binding window.
//
// Records and texts come from the Xt allocators and belong to `appConfig`
// until AppFreeToolConfig.
#pragma once

#include <X11/Intrinsic.h>

#include "base/hash.h"
#include "base/list.h"
#include "builtins.h"
#include "toolkit/icons.h"
#include "toolkit/idecfg.h"

struct PdbProject;

// An action of a file type: a name (NULL for a debugger action) and its
// commands, parsed for builtin calls once the file types are set up.
typedef struct AppFileTypeAction {
    char *name;
    l_list *running;     // filled by the project editor while the action runs
    l_list *waiting;
    int commandCount;
    BuiltinCommand *commands;
} AppFileTypeAction;

typedef struct AppBuildRule AppBuildRule;

// A pattern of a file type and the suffix taken from it (NULL: none).
typedef struct AppTypePattern {
    char *pattern;
    char *suffix;
} AppTypePattern;

enum { APP_FT_AUTOCREATING = 1, APP_FT_VERSIONCONTROL = 2, APP_FT_EDITABLE = 4 };

typedef struct AppFileType {
    int serial;                     // given by AppSetupFileTypes, from 1
    char *name;
    AppTypePattern *patterns;       // NULL: no list at all; else patternCount entries
    int patternCount;
    XjtIcon *icon;
    char *iconFile;
    XjtIcon *miniIcon;
    char *miniIconFile;
    unsigned char flags;            // APP_FT_ bits
    int actionCount;
    AppFileTypeAction **actions;
    char *description;
    void **defaultRules;            // names while reading, then AppBuildRule pointers
    int defaultRuleCount;
    struct AppFileType *targetType; // what its first default rule makes of it
    AppFileTypeAction *defaultAction;
    char *header;
    char *vcHeader;
    unsigned char noVcHeader;
    int protection;                 // 0640 unless given
    AppFileTypeAction *debugger;
    int parserCount;
    IDECfgTool **parsers;
    char *specialTarget;
    char *languageModule;
    unsigned char projectSpecific;  // 1 unless switched off
    char *editAction;
    unsigned char searchSymbols;
    unsigned char setUp;            // default rules resolved by AppSetupFileTypes
} AppFileType;

struct AppBuildRule {
    char *name;
    char *text;
    char *sourceName;
    AppFileType *source;
    char *targetName;
    AppFileType *target;
    char *makeCommands;             // newline-joined
    unsigned char hasLayout;
    void **preferTypes;             // names while reading, then AppFileType pointers
    int preferCount;
    void *tool;                     // its name while reading, then the IDECfgTool or NULL
    unsigned char preferResolved;
    unsigned char toolResolved;
};

// The configuration root.
typedef struct AppConfig {
    IDECfgTool *optionsTool;
    IDECfgTool *projectTool;
    IDECfgTool *rcsTool;
    int toolCount;
    IDECfgTool **tools;
    XjtHashTable toolTable;
    int toolSerial;
    int ruleCount;
    AppBuildRule **rules;
    XjtHashTable ruleTable;
    int fileTypeCount;              // without the default type
    AppFileType **fileTypes;        // the default type after the last one
    AppFileType **sortedFileTypes;
    int fileTypeSerial;
    XjtHashTable fileTypeTable;
    char *makeTool;
    XjtIcon *defaultIcon, *defaultMiniIcon;
    XjtIcon *macroIcon, *macroMiniIcon;
    XjtIcon *folderIcon, *folderMiniIcon;
    XjtIcon *dirIcon, *dirMiniIcon;
    XjtIcon *dragIcon;
    char *filterList;
    char *defaultExcludeFilter;
} AppConfig;

extern AppConfig *appConfig;

// ---------------------------------------------------------------- messages

enum { APP_MSG_ERROR = 1, APP_MSG_WARNING = 5 };

// Shows a message of KIND over PARENT ("Error" or "Warning" dialog). While
// `appMessageHook` is set the text goes to it instead.
void AppShowMessage(Widget parent, int kind, const char *text);
extern void (*appMessageHook)(int kind, const char *text);

// ---------------------------------------------------------------- reader

// The configuration file NAME: in ~/.tarvel, else $(TARVEL)/NAME when it
// exists, else NAME itself. New text (XtMalloc).
char *AppConfigFilePath(const char *name);
// Reads the tool configuration file into appConfig: 0, -6 cannot open, -4
// read error, -1 any other error (shown; what was built stays).
int AppReadToolConfig(const char *path);
// Frees the whole configuration; appConfig becomes NULL.
void AppFreeToolConfig(void);
// An error while reading, prefixed with the file and line being read.
void AppCfgError(const char *text);
const char *AppCfgKeywordName(int code);
// Shares divisions that name another tool's division ("TOOL@DIVISION").
void AppLinkDivisionRefs(IDECfgTool **tools, int count);
IDECfgDivision *AppFindDivisionRef(const char *reference, IDECfgTool **tools, int count);

// ---------------------------------------------------------------- lookups

IDECfgTool *AppDefaultMakeTool(void);
IDECfgTool *AppToolByName(const char *name);
IDECfgTool *AppToolByMacroRef(const char *text);
// Tools whose standard macro TEXT refers to, then their depend tools.
// Returns the count; *TOOLS a new array (XtFree) or NULL.
int AppCollectMacroTools(const char *text, IDECfgTool ***tools);
AppFileType *AppFileTypeByName(const char *name);
// The type of a file: binding rules, then patterns, else UNDEF (NULL only
// before AppSetupFileTypes).
AppFileType *AppFileTypeOfPath(const char *path);
AppFileType *AppFileTypeBySuffix(const char *suffix);
// PREFIX (consumed), the description, "s" after "...file", "|", patterns.
char *AppFileTypeFilter(char *prefix, AppFileType *type);
AppBuildRule *AppRuleByName(const char *name);
// Completes the file types after reading: 0, or 1 when the default type
// cannot be made (the program cannot go on).
int AppSetupFileTypes(Widget top, const char *installRoot);
// New text (XtMalloc): where tarvel.bind is.
char *AppBindFilePath(void);

// The slots start-up and the quit procedure call: read the file at PATH,
// set the file types up over the top-level shell (1: the program cannot go
// on), the global tools and their count.
void AppToolConfigRead(const char *path);
int AppToolConfigSetup(const char *installRoot);
IDECfgTool **AppToolConfigTools(int *count);
// Hands the global tools and the options tool to the log window (which
// looks a build tool up among them when a project has none of its own) and
// loads the build-output filters, showing an error over PARENT. Called at
// start-up once the tool configuration is read and set up;
// AppFreeToolConfig takes the tools back from the log.
void AppToolConfigStartLog(Widget parent);

// ---------------------------------------------------------------- tools binding

// A file of the project as the Tools Binding window examines it.
typedef struct AppBindingFile {
    AppFileType *type;
    int modelId;                 // target or file id in the project model, 0 none
    const char *defaultAction;   // the node's own default action command, or NULL
    const char *debugger;        // the node's own debugger command, or NULL
} AppBindingFile;

// A project as the Tools Binding window sees it. The project editor fills
// it (its files in tree order) and gets the changes through its procedures.
typedef struct AppToolsProject {
    Widget parent;
    struct PdbProject *model;    // may be NULL
    IDECfgTool **tools;          // the project's tools (XtMalloc array); replaced on OK
    int toolCount;
    AppBindingFile *files;
    int fileCount;
    void (*addTool)(struct AppToolsProject *project, IDECfgTool *tool); // after it was appended
    void (*toolsChanged)(struct AppToolsProject *project);              // sync rules, macros, write
    void (*status)(struct AppToolsProject *project, const char *text);  // NULL: restore
    void *clientData;
} AppToolsProject;

// Removes a project tool's macros from the model and frees it.
void AppDropProjectTool(AppToolsProject *project, IDECfgTool *tool);
// The "Tools Binding" window: 1 when the project's tools changed.
int AppShowToolsBinding(AppToolsProject *project);
