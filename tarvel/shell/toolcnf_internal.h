// The reader's state shared between the line reader (toolcnf.cc) and the
// keyword handlers (toolcnf_keywords.cc); alive during one read.
#pragma once

#include "toolcnf.h"

// Keyword codes; they are also the item types of IDECfgItemType.
enum CfgKeyword {
    KW_ACTION = 0, KW_AUTOCREATING, KW_BEGIN, KW_CHECKBOX, KW_CHECKBUTTON, KW_COMMAND, KW_COMPULSORY,
    KW_DEBUGGER, KW_DEFAULTACTION, KW_DEFAULTEXCLUDEFILTER, KW_DEFAULTRULE, KW_DEPENDTOOLS, KW_DIVISION,
    KW_EDITACTION, KW_EDITABLE, KW_EDITBOX, KW_END, KW_FILETYPE = 18, KW_HASLAYOUT, KW_HEADER, KW_INCLUDE,
    KW_ITEM, KW_LABEL, KW_LANGUAGEMODULE, KW_LIST, KW_MAKE, KW_MAKECOMMAND, KW_MAKEUTILITY, KW_MENU,
    KW_OPTIONS, KW_PARSER, KW_PREFERTYPE, KW_PROJECTSPECIFIC, KW_PROTECTION, KW_RADIOBOX, KW_RULE,
    KW_SEARCHSYMBOLS, KW_SEPARATOR, KW_SOURCE, KW_SPECIALTARGET, KW_TARGET, KW_TOOL, KW_TOOLINCLUDEFLAG,
    KW_TOOLLIBRARYFLAG, KW_TOOLMACRO, KW_TOOLPREFIXFLAG, KW_USEFORTOOL, KW_VERSION, KW_VERSIONCONTROL,
    KW_VERSIONCONTROLHEADER, KW_VERSIONCONTROLHEADERUSE,
    KW_CODES // 52 codes, 51 keywords (none for 17)
};

// Block flag bits of a keyword code.
enum { CFG_OPEN = 1, CFG_CLOSED = 2, CFG_GROUP = 4, CFG_CONTAINER = 8 };

struct CfgKeywordRow {
    const char *name;
    int code;
};
extern const CfgKeywordRow cfgKeywords[];
extern const int cfgKeywordCount;

struct CfgState {
    unsigned char flags[KW_CODES];
    short lastBegun = -1, depth = -1, lastContainer = -1, lastGroup = -1;
    IDECfgTool *tool = nullptr;
    IDECfgDivision *division = nullptr;
    IDECfgChoiceItem *choice = nullptr;
    IDECfgTextItem *textItem = nullptr;
    IDECfgToggleItem *toggle = nullptr;
    IDECfgSeparatorItem *separator = nullptr;
    IDECfgItem *label = nullptr;
    AppFileType *fileType = nullptr;
    AppBuildRule *rule = nullptr;
    AppFileTypeAction *action = nullptr;
};
extern CfgState *cfgState;

// Applies one keyword with its arguments: 0 go on, -2 go on after
// "Missing arguments.", -1 failed (reported).
int AppCfgApplyKeyword(const char *arguments, int code);
// The standard reports; each returns -1.
int AppCfgMissingBegin(int code);
int AppCfgMissingEnd(int code);
int AppCfgBadArgument(int n, const char *text);
// "End": closes the last begun block; 0 or -1.
int AppCfgEnd(void);

// Name tables keyed by text, compared exactly.
XjtHashTable AppNewNameTable(unsigned int size);
// Adds KEY -> VALUE and grows the table when it holds more than twice as
// many entries as it has slots.
void AppAddName(XjtHashTable table, const char *key, void *value);

void AppFreeFileType(AppFileType *type);
void AppFreeBuildRule(AppBuildRule *rule);
void AppFreeAction(AppFileTypeAction *action);
// Creates appConfig with the three name tables when missing.
AppConfig *AppEnsureConfig(unsigned int tableSize);
