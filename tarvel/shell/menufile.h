// The menu file "tarvel.mnu": the main window's menu bar, title, idle status
// text and optional start-up command, in a little-endian binary file.
#pragma once

#include <X11/Intrinsic.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

const size_t menuFileHeaderSize = 136;

// Header offsets of the blocks' "present" words, in file order; the word
// after each is the block's length (bytes, or integers for the two
// integer blocks).
enum MenuBlock {
    MNU_STATUS = 8, MNU_TITLE = 16, MNU_STARTUP = 24, MNU_UNUSED1 = 32, MNU_UNUSED2 = 52, MNU_UNUSED3 = 60,
    MNU_MENU_LABELS = 72, MNU_MENU_HELPS = 80, MNU_ITEMS_PER_MENU = 88, MNU_ITEM_LABELS = 96,
    MNU_ITEM_HELPS = 104, MNU_ITEM_ACCELS = 112, MNU_ITEM_ACTIONS = 120, MNU_ITEM_KINDS = 128,
};

struct MenuFile {
    std::string status;
    bool hasTitle = false;
    std::string title;     // the second string of the title block
    std::string startup;   // kind character and command, or empty
    std::vector<std::string> menuLabels, menuHelps;
    std::vector<int> itemsPerMenu;
    std::vector<std::string> itemLabels, itemHelps, itemAccels, itemActions;
    std::vector<int> itemKinds; // one per item of all menus in order; 3 = toggle
};

// Reads the menu file; 0, or 255 after printing "%s: Can't read resource
// file %s.\n" or "%s: Wrong resource file %s.\n" on err. Every block
// length and count is checked against the file: a file that does not hold
// what its header announces is wrong, and nothing is read past its end.
int AppReadMenuFile(FILE *file, const char *program, const char *path, MenuFile *out, FILE *err);

// Writes a menu file (for the build-time tool and tests); false on error.
bool AppWriteMenuFile(FILE *file, const MenuFile &menu);

// One named procedure of the action table.
struct AppAction {
    const char *name;
    XtCallbackProc procedure;
};

// Builds the menu bar "XjtMenuBar": one cascade a menu; items whose action
// (after its kind character) names a procedure of actions call it, others
// AppMenuItemCallback; every item's closure is its whole action text.
Widget AppCreateMenuBar(Widget parent, const MenuFile &menu, const AppAction *actions);

// Runs an action that names no procedure: kind's low three bits 5 start
// the command (through runCommand, when set); 2 or 3 ask for the orderly
// quit (through quit); others do nothing. Returns 0 for 5, else the low
// bits minus 1.
extern void (*appMenuRunCommand)(Widget w, const char *command);
extern void (*appMenuQuit)(void);
int AppMenuDefaultAction(Widget w, int kind, const char *command);
void AppMenuItemCallback(Widget w, XtPointer action, XtPointer);
