/*
 * vc_cfg.h: the part of the tool configuration model that the plug-in uses
 * (its option tools are templates of this model), and the menu records.
 *
 * The plug-in does not carry the model's code: the functions below are
 * resolved from the host program that loads the plug-in. They are weak, so
 * a host without them can still load the plug-in; option tools are then
 * not copied and the "option" macro falls back to its built-in defaults.
 */
#ifndef VC_CFG_H
#define VC_CFG_H

#include "toolkit/menus.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum IDECfgItemType {
  IDECfgLabel = 1,
  IDECfgSeparator = 2,
  IDECfgCheckButton = 3,
  IDECfgMenu = 4,
  IDECfgEditBox = 15
} IDECfgItemType;

/* One entry of a Menu item. */
typedef struct IDECfgChoice {
  const char *label;
  const char *option;
  long chosen;
} IDECfgChoice;

/* One item of a division. Text items (EditBox) use prefix, text, saved,
   multiplicity and value_kind; a CheckButton uses option (in prefix) and
   state; a Menu uses choices. Texts set at run time are XtMalloc'd. */
typedef struct IDECfgItem {
  long type;
  const char *label;
  long x, y;
  const char *prefix;
  char *text;
  char *saved;
  long multiplicity;
  long value_kind;
  long word1, word2;
  long state;
  long choice_count;
  IDECfgChoice *choices;
  char read_only;
} IDECfgItem;

typedef struct IDECfgDivision {
  const char *name;
  const char *title;
  const char *third;
  long item_count;
  IDECfgItem *items;
} IDECfgDivision;

typedef struct IDECfgTool {
  long magic; /* -1 */
  const char *name;
  long division_count;
  IDECfgDivision *divisions;
  char flags;
} IDECfgTool;

/* A new tool (XtMalloc'd, free with IDECfgFreeTool), a deep copy of tmpl. */
IDECfgTool *IDECfgNewTool(const IDECfgTool *tmpl) __attribute__((weak));
/* Mode 24: clears current and saved settings of every item. */
void IDECfgUpdateSettings(IDECfgTool *tool, int mode) __attribute__((weak));
/* Sets the items from an options string; items not named are switched off.
   True when the string could be read. */
int IDECfgStringToTool(const char *options, IDECfgTool *tool) __attribute__((weak));
/* True when some item has the option; *value is its text (EditBox) or a
   non-null value (the option text) for a toggle or entry that is on. The
   value belongs to the tool. */
int IDECfgGetValue(IDECfgTool *tool, const char *option, char **value) __attribute__((weak));
/* Sets the item of the option: VALUE is the text of an EditBox; for a
   toggle or menu entry its first byte is the state. True when an item took
   the value. */
Boolean IDECfgSetValue(IDECfgTool *tool, const char *option, const void *value) __attribute__((weak));
/* The options string of the current settings (XtMalloc'd). */
char *IDECfgGetToolOptions(IDECfgTool *tool) __attribute__((weak));
void IDECfgFreeTool(IDECfgTool *tool) __attribute__((weak));

#ifdef __cplusplus
}
#endif

#endif
