/* XmBeditor configuration by its host: the process-wide resources, fonts
   and language plug-in, a language for one editor, key-binding modes and
   menu accelerators. */
#ifndef LIBBREV_WIDGET_BEDITORCONFIG_H
#define LIBBREV_WIDGET_BEDITORCONFIG_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A tab-stop list of the resources: pixel stops ended by 0. */
typedef int *BeditorTabstops;

/* The editor's application resources, read once by BeditorInitResources. */
typedef struct {
  String textFont, commentFont, reservedWordsFont, specialCharsFont, stringConstantFont,
      preprocessorFont;
  String textFont1, commentFont1, reservedWordsFont1, specialCharsFont1, stringConstantFont1,
      preprocessorFont1;
  Boolean customAllFonts;
  Pixel readOnlyBackground, defaultBackground;
  Boolean dumbIndent, contextOutlining, smartIndent, incrementalIndent, autoIndent;
  int undoDepth;
  int expandTabs;
  Boolean globalExpandTabs, showTabs, specialTabsPolicy;
  BeditorTabstops normalTabs, fixedWidthTabs;
} BeditorResources;

extern BeditorResources brev_resources;
/* The fallback resource lines, ended by NULL. */
extern const char *BeditorDefaultResources[];

/* Once per process (later calls return 0 at once): loads the language
   plug-in PLUGIN, merges RESOURCEFILE (or the fallback lines when it cannot
   be read) into the display's database, reads brev_resources, loads the
   fonts, reads KEYFILE (or takes the built-in key bindings) and registers
   the drag-scroll actions. W reaches the display. Returns 0. */
int BeditorInitResources(Widget w, const char *plugin, const char *resourceFile, const char *keyFile);
/* Gives the editor W the language named LANGUAGE (any other text: none),
   with the application's indentation, tab, font and undo settings. Returns 0. */
int BeditorSetupRendering(Widget w, const char *language);
/* The widget of a window of this process, NULL when none. */
Widget BRWindowToWidget(Display *display, Window window);
/* The plug-in's language table, NULL when none was loaded. */
const void *const *BeditorLanguageTable(void);
/* The font resources BeditorInitResources loaded ("font", "font1" ...), in
   order; *count receives their number. Owned by the library. */
const Arg *BeditorFontArgs(int *count);

/* Key-binding modes. */
typedef struct {
  char *key;         /* translation left side; "" for a section header */
  char *description; /* shown to the user; names the entry for accelerators */
  char *action;      /* translation right side, or NULL */
  char *widgetPath;  /* the host's menu button, or NULL */
  char *reserved;    /* when set, used instead of key in translations */
} BeditorKeyEntry;

typedef struct {
  char *label;
  int count;
  char **lines; /* 2 x count: the first and second line of each pair */
} BeditorCommandLine;

typedef struct {
  char *label;
  char *override;
  int entryCount;
  BeditorKeyEntry *entries;
  BeditorCommandLine *commandLine;
  int showInMenu, viMoving, searchMode;
} BeditorKeyMode;

typedef struct {
  char *version;
  int modeCount;
  BeditorKeyMode **modes;
  int currentMode;
} BeditorKeyBindings;

/* Reads a key-binding file into *SET (left empty on failure). Returns 0,
   -1 for an invalid file, or the errno value of a failed open. Modes beyond
   the header's count are ignored; a current mode out of range becomes 0.
   The set's texts and arrays are the library's (never freed). */
int BeditorReadKeyBindingFile(const char *path, BeditorKeyBindings *set);
/* The built-in set: one mode, "Native Mode". */
const BeditorKeyBindings *BeditorBuiltinKeyBindings(void);
/* The loaded set, NULL before BeditorInitResources; *source (when given)
   gets 2 for a set read from the file, 1 for the built-in one, 0 for none. */
const BeditorKeyBindings *BeditorLoadedKeyBindings(int *source);
/* Makes SET (kept, not copied) the loaded set, as read from a file; for
   hosts that switch key-binding files. */
void BeditorUseKeyBindings(const BeditorKeyBindings *set);
/* The translation text of MODE's entries before the "Hidden Actions" header
   (PART 0) or after it (1); the caller frees it with XtFree. */
char *BeditorModeTranslationText(const BeditorKeyMode *mode, int part);
/* Installs the current mode's bindings and the fixed editing bindings on
   every view of W's document. */
void BeditorSetKeybinding(Widget w);
/* Binds the keys of the first mode's entries described as DESCRIPTION to
   BUTTON in each of the COUNT WIDGETS, and shows them as its accelerator. */
void BeditorSetAccelerator(Widget button, const char *description, Widget *widgets, int count);
/* The translation modifiers of an X modifier mask; a static text. */
char *GetModifiersString(unsigned int mask);
/* The readable form of one translation key ("Ctrl <Key>s": "Ctrl-s"); a
   static text, overwritten by the next call. */
char *NiceWord(const char *key);
/* The fixed editing bindings every view gets after its mode. */
extern const char BeditorFixedTranslations[];

#ifdef __cplusplus
}
#endif
#endif
