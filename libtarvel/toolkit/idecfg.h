/* The tool configuration model: build tools with option pages (divisions)
   of option items, converted to and from command-line option strings and
   into make macros, with a current and a saved state of every setting.

   All records and texts come from the Xt allocators. Texts of a tool read
   from the configuration file are shared by all copies of it; only the tool
   that is its own owner frees them. A copy owns its item records, the
   current and saved texts of its text fields, its command, its extra and
   explicit options and its name/value pairs. */
#ifndef TOOLKIT_IDECFG_H
#define TOOLKIT_IDECFG_H

#include <X11/Intrinsic.h>

#include "base/tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Item types: the codes of the configuration file's keywords. */
typedef enum IDECfgItemType {
    IDECfgCheckBox = 3,     /* group of independent toggles (choice item) */
    IDECfgCheckButton = 4,  /* one toggle */
    IDECfgEditBox = 15,     /* text field */
    IDECfgLabel = 23,
    IDECfgList = 25,        /* list of choices (choice item) */
    IDECfgMenu = 29,        /* option menu (choice item) */
    IDECfgRadioBox = 35,    /* group of exclusive toggles (choice item) */
    IDECfgSeparator = 38
} IDECfgItemType;

/* Bits of the flags of IDECfgUpdateSettings. The exact values 2 and 4
   revert and commit; the two bits clear, independently of each other. */
enum {
    IDECfgRevert = 2,        /* current := saved */
    IDECfgCommit = 4,        /* saved := current */
    IDECfgClearSaved = 8,
    IDECfgClearCurrent = 16
};

/* What an options dialog keeps for an item it shows (filled by the
   application shell's tool-options dialogs; NULL in the item while no
   dialog shows it). */
typedef struct IDECfgItemDialog {
    Widget container;            /* the item's container; its parent's
                                    background goes to an insensitive field */
    XtTranslations translations; /* saved from the toggle or menu buttons */
    Widget *widgets;             /* the toggles of a check or radio box, the
                                    list of a List, the text of a field, the
                                    toggle of a CheckButton, the option menu */
    int widgetCount;
    Widget *buttons;             /* the push buttons of an option menu */
    int buttonCount;
    Pixel background;            /* the text widget's own background */
} IDECfgItemDialog;

typedef struct IDECfgChoice {
    char *label;
    char *option;
    unsigned char state;         /* current */
    unsigned char saved;
    unsigned char sensitive;
} IDECfgChoice;

/* Common head of every item. A Label is just the head; its label is the
   text. A Separator's label is its line style ("1" to "6"). */
typedef struct IDECfgItem {
    int type;                    /* IDECfgItemType */
    char *label;
    float x, y;                  /* centimetres */
    unsigned char flags;         /* kept and copied for the dialogs */
    IDECfgItemDialog *dialog;
} IDECfgItem;

typedef struct IDECfgChoiceItem {   /* CheckBox, List, Menu, RadioBox */
    IDECfgItem head;
    int choiceCount;
    IDECfgChoice *choices;
    int visibleRows;             /* List only */
    char *prefix;                /* common option prefix, NULL for none */
} IDECfgChoiceItem;

typedef struct IDECfgToggleItem {   /* CheckButton */
    IDECfgItem head;
    char *option;
    unsigned char state;
    unsigned char saved;
    unsigned char sensitive;
} IDECfgToggleItem;

typedef struct IDECfgTextItem {     /* EditBox */
    IDECfgItem head;
    char *prefix;                /* " " selects the NAME=VALUE form */
    char *text;                  /* current */
    char *saved;
    int rows;                    /* 1 one value, more: one value a line */
    int layout;                  /* passed on to the dialog's field */
    int kind;                    /* 1 integer, 2/3 real, 4/5 file or folder */
    float width;                 /* centimetres */
    unsigned char sensitive;
    Widget browse;               /* the dialog's browse button */
} IDECfgTextItem;

typedef struct IDECfgSeparatorItem {
    IDECfgItem head;
    float length;                /* centimetres */
} IDECfgSeparatorItem;

struct IDECfgTool;

typedef struct IDECfgDivision {
    char *name;                  /* lookup key */
    char *second;
    char *label;
    char *macro;                 /* own make macro of the division, or NULL */
    int itemCount;
    IDECfgItem **items;          /* an entry may be NULL */
    char *fourth;
    struct IDECfgDivision *shared; /* items used instead of its own */
    int refCount;                /* divisions that share this one */
    struct IDECfgTool *tool;     /* owning tool */
    int dialogCounter;
} IDECfgDivision;

typedef struct IDECfgPair {
    char *name;
    char *value;
} IDECfgPair;

typedef struct IDECfgTool {
    long serial;                 /* position in the configuration */
    struct IDECfgTool *owner;    /* owner of the shared texts */
    char *name;                  /* lookup key, name of the first macro */
    char *title;
    char *third;
    int divisionCount;
    IDECfgDivision **divisions;
    char *command;
    char *explicitOptions;       /* when set, the option string itself */
    IDECfgPair *pairs;
    int pairCount;
    char *stdMacro;
    char *optionsMacro;
    char *includeFlag, *libraryFlag, *prefixFlag;
    char *extraOptions;          /* text no item recognised */
    unsigned char optionsTool;   /* unrecognised text is dropped */
    unsigned char compulsory;
    char **dependNames;          /* until IDECfgCollectDependTools */
    struct IDECfgTool **dependTools;
    int dependCount;
    char **toolMacros;           /* NAME=VALUE */
    int toolMacroCount;
    t_node *treeItem;            /* XmPrjTree item showing the tool */
} IDECfgTool;

/* New tool (free with IDECfgFreeTool) copied from TEMPLATE: shared texts,
   own command and (for ordinary tools) extra options, new divisions with
   deep copies of the items. */
IDECfgTool *IDECfgNewTool(const IDECfgTool *tmpl);
/* Gives DEST a deep copy of SOURCE's items (its own items are freed
   first); returns DEST. */
IDECfgDivision *IDECfgCopyDivision(IDECfgDivision *source, IDECfgDivision *dest);
/* Frees the items of DIVISION (their shared texts only when the owning tool
   is its own owner) and resets the dialog counter. */
void IDECfgFreeDivisionItems(IDECfgDivision *division);
/* Frees TOOL; nothing for NULL. */
void IDECfgFreeTool(IDECfgTool *tool);
/* Every division in TOOLS that shares a division of TOOL stops sharing;
   Unlink gives it a deep copy of the items, Disable leaves it empty. */
void IDECfgUnlinkReferencesToTool(IDECfgTool *tool, IDECfgTool **tools, int count);
void IDECfgDisableReferencesToTool(IDECfgTool *tool, IDECfgTool **tools, int count);
/* Replaces the depend-tool names of every tool by the tools of that name
   found in TOOLS. */
void IDECfgCollectDependTools(IDECfgTool **tools, int count);

IDECfgTool *IDECfgGetToolByName(IDECfgTool **tools, int count, const char *name);
IDECfgTool *IDECfgGetToolByStdMacro(IDECfgTool **tools, int count, const char *macro);
/* First division named NAME; *NEXT (when not NULL) gets its index + 1, or
   0 when there is none. */
IDECfgDivision *IDECfgGetDivisionByName(IDECfgTool *tool, const char *name, int *next);
/* First choice item over all divisions whose common prefix is PREFIX. */
IDECfgChoiceItem *IDECfgGetItemByPrefix(IDECfgTool *tool, const char *prefix);
/* True when a setting differs from its saved state. */
Boolean IDECfgToolIsChanged(IDECfgTool *tool);

/* Revert (flags exactly 2), commit (exactly 4), and clear the saved (bit 8)
   or current (bit 16) states of the items. */
void IDECfgUpdateDivisionSettings(IDECfgDivision *division, int flags);
void IDECfgUpdateSettings(IDECfgTool *tool, int flags);

/* Value of the setting keyed by the option text KEY. VALUE, when not NULL,
   is the address of an XtPointer-sized slot: it gets NULL first, then the
   option text of a set choice or toggle, the text of a text field, or for
   text fields of kinds 1 to 3 the number cast to a pointer. The texts
   belong to the tool. True when the key has such a setting. */
Boolean IDECfgGetDivisionValue(IDECfgDivision *division, const char *key, void *value);
Boolean IDECfgGetValue(IDECfgTool *tool, const char *key, void *value);
/* Sets the setting keyed by KEY from VALUE: for toggles and choices the
   first byte at VALUE is the state; for text fields VALUE is an int (kind
   1), a float (kinds 2, 3) or the text itself. Dialog widgets showing the
   item follow. True when an item took the value. */
Boolean IDECfgSetDivisionValue(IDECfgDivision *division, const char *key, const void *value);
Boolean IDECfgSetValue(IDECfgTool *tool, const char *key, const void *value);
/* Makes the choice, toggle or text field keyed by KEY sensitive or not,
   with its dialog widgets. True at the first match. */
Boolean IDECfgSetSensitivity(IDECfgTool *tool, const char *key, Boolean sensitive);

/* Option strings (XtMalloc, free with XtFree), NULL when empty. */
char *IDECfgDivisionToString(IDECfgDivision *division);
char *IDECfgGetToolOptions(IDECfgTool *tool);
/* Sets the items from an option string; true when any item recognised
   something. With CLEAR, settings not named are switched off. Leftover
   text becomes the extra options of an ordinary tool. */
Boolean IDECfgStringToDivision(const char *options, IDECfgDivision *division);
Boolean IDECfgUpdateStringToTool(const char *options, IDECfgTool *tool, Boolean clear);
Boolean IDECfgStringToTool(const char *options, IDECfgTool *tool);

/* Number of make macros of TOOL; with NAMES and VALUES (either may be NULL)
   new arrays of new texts (XtMalloc each and the arrays; a value may be
   NULL), stored only when the number is above 0. */
int IDECfgGetMacrosesForTool(IDECfgTool *tool, char ***names, char ***values);

#ifdef __cplusplus
}
#endif
#endif
