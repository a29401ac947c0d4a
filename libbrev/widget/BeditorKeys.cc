// Key-binding modes of the editor widget: the built-in mode, the reader of
// key-binding files, the translations of a mode on every view of a
// document, menu accelerators and their readable key texts.
#include "widget/BeditorConfig.h"
#include "widget/BeditorP.h"

#include <Xm/Xm.h>
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts and arrays of the key-binding sets: they live as long as the
// process (a loaded set is never freed).
std::deque<std::string> &textStore()
{
  // A deque leaves its elements in place when it grows at the end, so pointers handed out by keep
  // stay valid. A vector would move its strings and break them.
  static std::deque<std::string> store;
  return store;
}

// The result belongs to the store and must not be freed. Equal texts are not shared: each call
// adds another copy.
char *keep(const std::string &text)
{
  textStore().push_back(text);
  return (char *)textStore().back().c_str();
}

template <typename T> T *keepArray(const std::vector<T> &items)
{
  // There is one store per element type T. Each array gets its own byte vector, whose data stays
  // put as the deque grows.
  static std::deque<std::vector<unsigned char>> store;
  // An empty list still gets room for one element, so the result is a usable pointer and not null.
  store.emplace_back(sizeof(T) * (items.size() ? items.size() : 1));
  T *out = (T *)store.back().data();
  // Copies the elements only. Pointers inside them must already refer to kept texts or arrays.
  for (size_t i = 0; i < items.size(); i++)
    out[i] = items[i];
  return out;
}

// Put before each path tail of the built-in mode: "fileMenu.exit" becomes
// "mainWindow.menuBar.popup_fileMenu.fileMenu.exit".
const char kPathHead[] = "mainWindow.menuBar.popup_fileMenu.";
const char kVersion[] = ":Version 1.23:";
// Divides a mode in two: appendEntries gives the entries before this header for part 0 and those
// after it for part 1. It is matched as text, so a file has to spell it the same way.
const char kHiddenActions[] = "Hidden Actions";

// The built-in mode: key, description, action, widget path tail (NULL for
// bindings of the widget's own actions); a NULL key is a section header.
struct BuiltinEntry {
  const char *key, *description, *action, *path;
};
// Rows with a path are menu accelerators: appendEntries leaves them out of the widget
// translations, and BeditorSetAccelerator binds them per button. The catch-all insertString row
// sits behind the hidden header, so that it lands in the table BeditorSetKeybinding installs
// first, beneath the specific keys.
const BuiltinEntry kNativeMode[] = {
    {nullptr, "Button Accelerators", nullptr, nullptr},
    {"Ctrl <Key>e", "Close Window", "callAccel", "fileMenu.exit"},
    {"Ctrl <Key>q", "Close Current View", "callAccel", "fileMenu.close"},
    {"Ctrl <Key>s", "Save File", "callAccel", "fileMenu.save_current"},
    {"Ctrl <Key>o", "Open File", "callAccel", "fileMenu.open_file"},
    {"Ctrl <Key>f", "Find", "callAccel", "searchMenu.search"},
    {"Ctrl <Key>r", "Replace", "callAccel", "searchMenu.replace"},
    {"Ctrl <Key>n", "Find/Replace Next", "callAccel", "searchMenu.sr_next"},
    {"Mod1 <Key>osfPageUp", "Goto Prev Function", "callAccel", "searchMenu.function_prev"},
    {"Mod1 <Key>osfPageDown", "Goto Next Function", "callAccel", "searchMenu.function_next"},
    {"Ctrl <Key>osfPageUp", "Goto Previous Bookmark", "callAccel", "searchMenu.bm_prev"},
    {"Ctrl <Key>osfPageDown", "Goto Next Bookmark", "callAccel", "searchMenu.bm_next"},
    {"Mod1 <Key>b", "Flash Matching Brackets", "callAccel", "searchMenu.flash_brackets"},
    {"Mod1 <Key>j", "Jump To Matching Bracket", "callAccel", "searchMenu.goto_bracket"},
    {"Ctrl <Key>c", "Copy", "callAccel", "editMenu.copy"},
    {"Ctrl <Key>x", "Cut", "callAccel", "editMenu.cut"},
    {"Ctrl <Key>v", "Paste", "callAccel", "editMenu.paste"},
    {"Mod1 <Key>z", "Redo", "callAccel", "editMenu.redo"},
    {"Ctrl <Key>z", "Undo", "callAccel", "editMenu.undo"},
    {"Ctrl <Key>u", "To Upper Case", "callAccel", "editMenu.upperCase"},
    {"Ctrl <Key>l", "To Lower Case", "callAccel", "editMenu.lowerCase"},
    {"Shift <Key>Tab", "Complete Symbol", "callAccel", "editMenu.complete"},
    {"Mod1 <Key>period", "Jump to Tag", "callAccel", "searchMenu.jumptotag"},
    {"Ctrl <Key>b", "Popup Symbol Navigator", "callAccel", "toolsMenu.popupSourceBrowser"},
    {"Ctrl <Key>j", "Show Symbol Definition", "callAccel", "toolsMenu.jumpToDefinition"},
    {"Ctrl <Key>d", "Open File On The Symbol Definition", "callAccel", "toolsMenu.jumpToFile"},
    {"Shift <Key>osfHelp", "Open Man Page For The Symbol", "callAccel", "toolsMenu.man"},
    {"Ctrl Mod1 <Key>s", "Split Current View", "callAccel", "viewMenu.split"},
    {"Ctrl Mod1 <Key>r", "Remove Current View Pane", "callAccel", "viewMenu.remove"},
    {"~Ctrl ~Shift Mod1 <Key>osfLeft", "Navigate Panels Left", "callAccel", "viewMenu.navigate_left"},
    {"~Ctrl ~Shift Mod1 <Key>osfRight", "Navigate Panels Right", "callAccel", "viewMenu.navigate_right"},
    {"~Ctrl ~Shift Mod1 <Key>osfUp", "Navigate Panels Up", "callAccel", "viewMenu.navigate_up"},
    {"~Ctrl ~Shift Mod1 <Key>osfDown", "Navigate Panels Down", "callAccel", "viewMenu.navigate_down"},
    {"~Ctrl Shift Mod1 <Key>osfLeft", "Put Object Panels on the Left", "callAccel",
     "popup_objectPanelMenu.objectPanelMenu.object_panel_left"},
    {"~Ctrl Shift Mod1 <Key>osfRight", "Put Object Panels on the Right", "callAccel",
     "popup_objectPanelMenu.objectPanelMenu.object_panel_right"},
    {"~Ctrl Shift Mod1 <Key>osfUp", "Put ObjectPanels Up", "callAccel",
     "popup_objectPanelMenu.objectPanelMenu.object_panel_up"},
    {"~Ctrl Shift Mod1 <Key>osfDown", "Put Object Panels Down", "callAccel",
     "popup_objectPanelMenu.objectPanelMenu.object_panel_down"},
    {"~Ctrl Shift Mod1 <Key>osfEndLine", "Turn Object Panels Off", "callAccel",
     "popup_objectPanelMenu.objectPanelMenu.object_panel_off"},
    {"~Shift ~Ctrl Mod1 <Key>osfEndLine", "Goto Current File View", "callAccel", "viewMenu.goto_current_view"},
    {"Ctrl Mod1 <Key>a", "Collapse All Functions", "callAccel", "viewMenu.collapse_functions"},
    {"Ctrl Mod1 <Key>e", "Expand All", "callAccel", "viewMenu.expand_all"},
    {"Ctrl Mod1 <Key>o", "Remove All Collapse Marks", "callAccel", "viewMenu.remove_all_collapses"},
    {"Ctrl Mod1 <Key>c", "Collapse Selection", "callAccel", "viewMenu.collapse_sel"},
    {"Ctrl Mod1 <Key>b", "Collapse Block", "callAccel", "viewMenu.collapse_bracket_block"},
    {"Ctrl Mod1 <Key>f", "Collapse Current Function", "callAccel", "viewMenu.collapse"},
    {"Ctrl Mod1 <Key>t", "Toggle Current Function Mark", "callAccel", "viewMenu.toggle_function"},
    {"Ctrl Mod1 <Key>m", "Remove Collapse Mark", "callAccel", "viewMenu.remove_collapse"},
    {nullptr, "Editing Actions", nullptr, nullptr},
    {"Shift <Key>Return", "Set Bookmark", "setBookmark()", nullptr},
    {"Shift <Key>osfDelete", "Clear Bookmark", "clearBookmark()", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>Return", "Open New Line", "splitLine()", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>KP_9", "Goto Prev. Bookmark", "prevBookmark()", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>KP_3", "Goto Next Bookmark", "nextBookmark()", nullptr},
    {"Ctrl Shift ~Mod1<Key>osfEndLine", "Jump to the File End, Select", "cursorMove(fileEnd, select)", nullptr},
    {"Ctrl Shift<Key>osfBeginLine", "Jump to the file Beg., Select", "cursorMove(fileBegining, select)", nullptr},
    {"Ctrl Shift<Key>osfLeft", "Jump Backward Word, Select", "cursorMove(backwardWord, select)", nullptr},
    {"Ctrl Shift<Key>osfRight", "Jump Forward Word, Select", "cursorMove(forwardWord, select)", nullptr},
    {"Ctrl <Key>osfEndLine", "Jump to the File End", "cursorMove(fileEnd)", nullptr},
    {"Ctrl <Key>osfBeginLine", "Jump to the File Beg.", "cursorMove(fileBegining)", nullptr},
    {"Ctrl <Key>osfLeft", "Jump Backward Word", "cursorMove(backwardWord)", nullptr},
    {"Ctrl <Key>osfRight", "Jump Forward Word", "cursorMove(forwardWord)", nullptr},
    {"Shift ~Mod1<Key>osfLeft", "Move Cursor Left, Select", "cursorMove(left, select)", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfLeft", "Move Cursor Left", "cursorMove(left)", nullptr},
    {"Shift ~Mod1<Key>osfRight", "Move Cursor Right, Select", "cursorMove(right, select)", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfRight", "Move Cursor Right", "cursorMove(right)", nullptr},
    {"Shift ~Mod1<Key>osfUp", "Move Cursor Up, Select", "cursorMove(up, select)", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfUp", "Move Cursor Up", "cursorMove(up)", nullptr},
    {"Shift ~Mod1<Key>osfDown", "Move Cursor Down, Select", "cursorMove(down, select)", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfDown", "Move Cursor Down", "cursorMove(down)", nullptr},
    {"Shift ~Mod1<Key>osfEndLine", "Jump to the Line End, Select", "cursorMove(lineEnd, select)", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfEndLine", "Jump to the Line End", "cursorMove(lineEnd)", nullptr},
    {"Shift <Key>osfBeginLine", "Jump to the Line Beg., Select", "cursorMove(lineBegining, select)", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfBeginLine", "Jump to the Line Beg.", "cursorMove(lineBegining)", nullptr},
    {"Shift <Key>osfPageUp", "Page Up, Select", "cursorMove(pageUp, select)", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfPageUp", "Page Up", "cursorMove(pageUp)", nullptr},
    {"Shift <Key>osfPageDown", "Page Down, Select", "cursorMove(pageDown, select)", nullptr},
    {"~Ctrl ~Alt ~Meta <Key>osfPageDown", "Page Down", "cursorMove(pageDown)", nullptr},
    {"Ctrl <Key>osfDelete", "Delete to the Line End", "deleteToEOL()", nullptr},
    {"Meta <Key>osfDelete", "Delete Line", "deleteLine()", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfDelete", "Delete Next Char", "deleteChar()", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfBackSpace", "Delete Prev. Char", "deleteLeftChar()", nullptr},
    {"~Ctrl ~Alt ~Meta ~Shift <Key>osfInsert", "Toggle Insert/Overstrike", "toggleOverstrike()", nullptr},
    {nullptr, kHiddenActions, nullptr, nullptr},
    {"~Ctrl ~Alt ~Meta <Key>", "Insert Character", "insertString()", nullptr},
};

BeditorKeyBindings makeBuiltin()
{
  std::vector<BeditorKeyEntry> entries;
  for (const BuiltinEntry &e : kNativeMode) {
    // A header's null key is stored as an empty text, the form a header line with nothing before
    // its colon has when read from a file.
    BeditorKeyEntry k = {keep(e.key ? e.key : ""), keep(e.description), e.action ? keep(e.action) : nullptr,
                         e.path ? keep(std::string(kPathHead) + e.path) : nullptr, nullptr};
    entries.push_back(k);
  }
  BeditorKeyMode *mode = keepArray(std::vector<BeditorKeyMode>{
      {keep("Native Mode"), nullptr, (int)entries.size(), keepArray(entries), nullptr, 1, 0, 0}});
  return {keep(kVersion), 1, keepArray(std::vector<BeditorKeyMode *>{mode}), 0};
}

// The loaded set and where it came from (0 none, 1 built-in, 2 file).
const BeditorKeyBindings *loaded = nullptr;
// BeditorUseKeyBindings records 2 for any set it is given, so only _BeditorLoadKeyBindings yields
// 1.
int loadedSource = 0;

// ---- the key-binding file ----

// Lines of a key-binding file; at most 8190 characters of a line count.
struct LineReader {
  // Borrowed: BeditorReadKeyBindingFile opens and closes it.
  FILE *f;
  std::string line;
  // The next line, without its newline; false at the end of the file.
  bool next()
  {
    line.clear();
    int c;
    // Tells an empty line, which returns true, from the end of the file. A last line without a
    // newline still counts as a line.
    bool any = false;
    while ((c = getc(f)) != EOF) {
      any = true;
      if (c == '\n')
        break;
      // The rest of an overlong line is read and dropped, so the next call starts on the next real
      // line.
      if (line.size() < 8190)
        line += (char)c;
    }
    return any;
  }
};

// Splits "name=value"; false when the line has no "=".
bool nameValue(const std::string &line, std::string *name, std::string *value)
{
  // Splits at the first "=", so "Label=a=b" gives the value "a=b". When there is none, both
  // outputs are left as they were.
  size_t eq = line.find('=');
  if (eq == std::string::npos)
    return false;
  *name = line.substr(0, eq);
  *value = line.substr(eq + 1);
  return true;
}

// Base 0 follows C notation: "12" is 12, "0x10" is 16 and "010" is 8. Text that isn't a number
// gives 0.
long number(const std::string &value) { return strtol(value.c_str(), nullptr, 0); }

// One entry line; false when it has no colon.
bool readEntry(const std::string &line, BeditorKeyEntry *e)
{
  // The fields are key, description, action and widget path, split at the first three colons:
  // "Ctrl <Key>s:Save File:callAccel:fileMenu.save" fills all four. A key, description or action
  // therefore can't hold a colon itself, while the path may.
  size_t a = line.find(':');
  if (a == std::string::npos)
    return false;
  *e = {keep(line.substr(0, a)), nullptr, nullptr, nullptr, nullptr};
  size_t b = line.find(':', a + 1);
  e->description = keep(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
  // With a single colon, action and path stay null; appendEntries then writes an empty action.
  if (b == std::string::npos)
    return true;
  size_t c = line.find(':', b + 1);
  e->action = keep(line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1));
  // An empty path stays null, so "key:text:action:" is an editing binding and not a menu
  // accelerator.
  if (c != std::string::npos && c + 1 < line.size())
    e->widgetPath = keep(line.substr(c + 1));
  return true;
}

// How a section stopped: at its "[END]", at a line that doesn't belong to it, or with the file.
// After kBadLine that line is still unread as far as the caller is concerned.
enum SectionEnd { kEnded, kBadLine, kEndOfFile };

// Reads a "[MODE]" section after its first line; the line that ended it
// stays in in.line.
SectionEnd readMode(LineReader &in, BeditorKeyMode *mode)
{
  std::vector<BeditorKeyEntry> entries;
  *mode = {keep(""), nullptr, 0, nullptr, nullptr, 0, 0, 0};
  bool have = in.next();
  // While have is true, in.line is a line not yet used. Breaking at "[END]" leaves have true,
  // which is how the test after the loop tells a finished section from a cut-off one.
  while (have) {
    std::string name, value;
    if (in.line == "[END]")
      break;
    if (!nameValue(in.line, &name, &value))
      return kBadLine;
    // Moves on before the name is examined. The Counter branch needs this, as it expects the first
    // entry to be in in.line already.
    have = in.next();
    if (name == "Label")
      mode->label = keep(value);
    else if (name == "Override")
      mode->override = keep(value);
    else if (name == "ShowInMenu")
      mode->showInMenu = (int)number(value);
    else if (name == "VIMoving")
      mode->viMoving = (int)number(value);
    else if (name == "SeachMode")
      mode->searchMode = (int)number(value);
    else if (name == "Counter") {
      // The entries follow at once; a line without a colon ends them early.
      BeditorKeyEntry e;
      // The count is an upper limit. With Counter=3 and a second line that has no colon, one entry
      // is kept and that line goes back to the outer loop as a setting or "[END]".
      for (long n = number(value); n > 0 && have && readEntry(in.line, &e); n--) {
        entries.push_back(e);
        have = in.next();
      }
    }
  }
  if (!have)
    return kEndOfFile;
  // The count comes from the entries really read, not from the Counter value, so it matches the
  // array.
  mode->entryCount = (int)entries.size();
  mode->entries = keepArray(entries);
  return kEnded;
}

// Reads a "[CommandLine]" section after its first line.
SectionEnd readCommandLine(LineReader &in, BeditorCommandLine *cl)
{
  std::vector<char *> lines;
  *cl = {keep(""), 0, nullptr};
  while (in.next()) {
    std::string name, value;
    if (in.line == "[END]") {
      // Lines are stored singly but counted in pairs: Counter=2 reads four lines and gives a count
      // of 2.
      cl->count = (int)lines.size() / 2;
      cl->lines = keepArray(lines);
      return kEnded;
    }
    // Unlike in a mode section, a line without "=" is skipped here and doesn't end the section.
    if (!nameValue(in.line, &name, &value))
      continue;
    if (name == "Label")
      cl->label = keep(value);
    else if (name == "Counter")
      for (long n = number(value) * 2; n > 0; n--) {
        // A file that ends inside the counted lines makes the section fail, and
        // BeditorReadKeyBindingFile then rejects the whole file.
        if (!in.next())
          return kEndOfFile;
        lines.push_back(keep(in.line));
      }
  }
  return kEndOfFile;
}

// ---- translations ----

const char kCallAccel[] = "callAccel";

// callAccel(path): activates the button PATH names under the editor's shell.
void callAccel(Widget w, XEvent *, String *params, Cardinal *count)
{
  // A binding with no argument or several does nothing.
  if (!count || *count != 1)
    return;
  // The search starts at the nearest shell at or above the editor, so a button is found only if it
  // lies under that same shell.
  Widget shell = w;
  while (shell && !XtIsShell(shell))
    shell = XtParent(shell);
  if (!shell)
    return;
  Widget target = XtNameToWidget(shell, params[0]);
  // A button that is missing or has no activate callbacks is passed over. The callbacks get the
  // editor widget as call data, not a Motif callback structure.
  if (target && XtHasCallbacks(target, XmNactivateCallback) == XtCallbackHasSome)
    XtCallCallbacks(target, XmNactivateCallback, (XtPointer)w);
}

void addCallAccel(Widget w)
{
  // Static, because Xt goes on using action names and _XmBeditorAddActions recognises a table by
  // its address.
  static XtActionsRec actions[] = {{(char *)kCallAccel, callAccel}};
  _XmBeditorAddActions(w, actions, XtNumber(actions));
}

// The table of TEXT, parsed once per text: Xt never frees a parsed table,
// and the same tables merged into a widget's own again are found in Xt's
// cache of merges, so that an editor made and destroyed over and over
// keeps no memory of its keys. NULL when TEXT does not parse.
XtTranslations parsedTable(const char *text)
{
  static std::map<std::string, XtTranslations> parsed;
  auto found = parsed.find(text);
  if (found != parsed.end())
    return found->second;
  XtTranslations t = XtParseTranslationTable(text);
  // A failed parse is remembered as NULL too, so a bad text isn't parsed again on each call.
  parsed.emplace(text, t);
  return t;
}

// The views of W's document (W alone when it has none).
std::vector<Widget> viewsOf(Widget w)
{
  std::vector<Widget> out;
  // Checked first because W may be a widget of another class, which is then returned alone.
  BeditorDoc *doc = XtIsSubclass(w, xmBeditorWidgetClass) ? XmBeditorGetDoc(w) : nullptr;
  if (doc)
    for (int i = 0; i < doc->viewCount; i++)
      out.push_back((Widget)doc->views[i]);
  // The result has at least one widget, also for a document that lists no views.
  if (out.empty())
    out.push_back(w);
  return out;
}

// Writes one translation line per usable entry, such as "Ctrl <Key>osfDelete:\tdeleteToEOL()".
// Part 0 stops at the hidden header, part 1 starts after it; a mode without that header gives
// nothing for part 1.
void appendEntries(std::string &text, const BeditorKeyMode *mode, int part)
{
  bool passed = false;
  for (int i = 0; i < mode->entryCount; i++) {
    const BeditorKeyEntry &e = mode->entries[i];
    if (e.description && strcmp(e.description, kVersion) == 0)
      continue;
    // The header counts only with an empty key; a real binding with the same description is
    // treated as an ordinary entry.
    if ((!e.key || !*e.key) && e.description && strcmp(e.description, kHiddenActions) == 0) {
      if (part == 0)
        break;
      passed = true;
      continue;
    }
    if (part == 1 && !passed)
      continue;
    // A non-empty reserved text replaces the key in the translations, while the tests for a menu
    // entry and a header don't look at it.
    const char *key = e.reserved && *e.reserved ? e.reserved : e.key;
    if (key && *key && !(e.widgetPath && *e.widgetPath))
      text += std::string(key) + ":\t" + (e.action ? e.action : "") + " \n";
  }
}

} // namespace

extern "C" {

// The bindings put on top of every mode, and the only ones installed when no set is loaded. Xt
// tries the lines of a table in order, so specific events have to come before general ones, with
// the catch-all insertString last.
const char BeditorFixedTranslations[] =
    "#override\n"
    ":Alt <Key> quotedbl: insertString(quotedbl, \"\\n\", quotedbl) cursorMove(left, left, left)\n"
    ":Alt <Key> apostrophe: insertString(quotedbl, \"\\n\", quotedbl) cursorMove(left, left, left)\n"
    "Alt <Key> bracketleft: insertString(\"{\n\t\n}\") cursorMove(up, lineEnd)\n"
    "Ctrl <Key>t: indentSelection()\n"
    "~Ctrl ~Alt ~Shift<Key>osfHelp: Help()\n"
    "~Alt ~Shift<Btn1Up>: endSelection()\n"
    "~Shift Ctrl <Btn1Down>, <Btn1Up>: selectRegion(block) endSelection()\n"
    "Shift ~Ctrl<Btn1Down>, <Btn1Up>: selectRegion() endSelection()\n"
    "Ctrl ~Shift<Btn1Down>, <Btn1Motion>(1+): selectRegion(block)\n"
    "~Ctrl ~Alt ~Shift<Btn1Down>, <Btn1Motion>(1+): selectRegion(anyText)\n"
    "~Ctrl ~Alt ~Shift<Btn1Down>: cursorMove(pointer)\n"
    "~Ctrl ~Alt ~Shift <Btn1Up>(2): selectRegion(word) endSelection()\n"
    "~Ctrl ~Alt ~Shift<Btn1Up>(3): selectRegion(context) endSelection()\n"
    "~Ctrl ~Alt ~Shift<Btn2Down>: pasteSelection()\n"
    "Ctrl ~Alt ~Shift<Btn2Down>: pasteSelection(block)\n"
    "!Shift <Btn2Down>: startDragScroll()\n"
    "!Shift <Btn2Motion>(1+): dragScroll()\n"
    "<Btn2Up>: stopDragAutoScroll()\n"
    "~Ctrl ~Alt Shift<Btn4Down>, <Btn4Up>: dragScroll(up)\n"
    "~Ctrl ~Alt Shift<Btn5Down>, <Btn5Up>: dragScroll(down)\n"
    "~Ctrl ~Alt ~Shift<Btn4Down>, <Btn4Up>: dragScroll(halfPageUp)\n"
    "~Ctrl ~Alt ~Shift<Btn5Down>, <Btn5Up>: dragScroll(halfPageDown)\n"
    "Ctrl ~Alt ~Shift<Btn4Down>, <Btn4Up>: dragScroll(pageUp)\n"
    "Ctrl ~Alt ~Shift<Btn5Down>, <Btn5Up>: dragScroll(pageDown)\n"
    "Shift <Key>Return: setBookmark()\n"
    "Shift <Key>osfDelete: clearBookmark()\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>Return: splitLine()\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>KP_9: prevBookmark()\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>KP_3: nextBookmark()\n"
    "Ctrl Shift<Key>osfEndLine: cursorMove(fileEnd, select)\n"
    "Ctrl Shift<Key>osfBeginLine: cursorMove(fileBegining, select)\n"
    "Ctrl Shift<Key>osfLeft: cursorMove(backwardWord, select)\n"
    "Ctrl Shift<Key>osfRight: cursorMove(forwardWord, select)\n"
    "Ctrl <Key>osfEndLine: cursorMove(fileEnd)\n"
    "Ctrl <Key>osfBeginLine: cursorMove(fileBegining)\n"
    "Ctrl <Key>osfLeft: cursorMove(backwardWord)\n"
    "Ctrl <Key>osfRight: cursorMove(forwardWord)\n"
    "Shift <Key>osfLeft: cursorMove(left, select)\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfLeft: cursorMove(left)\n"
    "Shift <Key>osfRight: cursorMove(right, select)\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfRight: cursorMove(right)\n"
    "Shift <Key>osfUp: cursorMove(up, select)\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfUp: cursorMove(up)\n"
    "Shift <Key>osfDown: cursorMove(down, select)\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfDown: cursorMove(down)\n"
    "Shift <Key>osfEndLine: cursorMove(lineEnd, select)\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfEndLine: cursorMove(lineEnd)\n"
    "Shift <Key>osfBeginLine: cursorMove(lineBegining, select)\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfBeginLine: cursorMove(lineBegining)\n"
    "Shift <Key>osfPageUp: cursorMove(pageUp, select)\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfPageUp: cursorMove(pageUp)\n"
    "Shift <Key>osfPageDown: cursorMove(pageDown, select)\n"
    "~Ctrl ~Alt ~Meta <Key>osfPageDown: cursorMove(pageDown)\n"
    "Ctrl <Key>osfDelete: deleteToEOL()\n"
    "Meta <Key>osfDelete: deleteLine()\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfDelete: deleteChar()\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfBackSpace: deleteLeftChar()\n"
    "~Ctrl ~Alt ~Meta ~Shift <Key>osfInsert: toggleOverstrike()\n"
    "~Ctrl ~Alt ~Meta <Key>: insertString()";

// Built on the first call; later calls return the same set, which stays valid for the life of the
// process.
const BeditorKeyBindings *BeditorBuiltinKeyBindings(void)
{
  static const BeditorKeyBindings builtin = makeBuiltin();
  return &builtin;
}

// Gives null and source 0 until a set is loaded. The source pointer may be null.
const BeditorKeyBindings *BeditorLoadedKeyBindings(int *source)
{
  if (source)
    *source = loadedSource;
  return loaded;
}

// Keeps the pointer, not a copy, so the set must outlive its use. Views keep their present keys
// until BeditorSetKeybinding runs; null makes that install only the fixed table.
void BeditorUseKeyBindings(const BeditorKeyBindings *set)
{
  loaded = set;
  loadedSource = set ? 2 : 0;
}

// Used by BeditorInitResources: the file's set, or the built-in one.
void _BeditorLoadKeyBindings(const char *path)
{
  // Static because loaded goes on pointing at it. Reading another file overwrites it in place.
  static BeditorKeyBindings fromFile;
  if (path && BeditorReadKeyBindingFile(path, &fromFile) == 0) {
    BeditorUseKeyBindings(&fromFile);
    return;
  }
  // Set directly, as BeditorUseKeyBindings would record the source as a file.
  loaded = BeditorBuiltinKeyBindings();
  loadedSource = 1;
}

// Returns 0 on success, an errno value when the file can't be opened, and -1 when its content is
// refused. The set is emptied first and filled only at the end, so after a failure it holds no
// modes.
int BeditorReadKeyBindingFile(const char *path, BeditorKeyBindings *set)
{
  *set = {keep(""), 0, nullptr, 0};
  FILE *f = fopen(path, "r");
  if (!f)
    return errno ? errno : ENOENT;
  LineReader in{f, {}};
  long count = 0, current = 0;
  // The first line has to exist, but its text isn't used; the header starts on the second.
  bool valid = in.next();
  bool have = valid && in.next();
  // The header: "Counter" and "CurrentMode" lines up to the first line
  // without "=".
  std::string name, value;
  // The loop ends at the first line without "=", normally "[MODE]", and leaves it in in.line for
  // the section loop. An unknown name refuses the file.
  while (valid && have && nameValue(in.line, &name, &value)) {
    if (name == "Counter")
      count = number(value);
    else if (name == "CurrentMode")
      current = number(value);
    else
      valid = false;
    have = in.next();
  }
  if (count < 1)
    valid = false;
  std::vector<BeditorKeyMode *> modes;
  BeditorKeyMode *last = nullptr; // the mode read last, when it has a slot
  while (valid && have) {
    if (in.line == "[MODE]") {
      BeditorKeyMode mode;
      SectionEnd end = readMode(in, &mode);
      if (end == kEnded) {
        // Modes past the header's count have no slot and are left out.
        last = nullptr;
        // With Counter=1 and two modes, the second is read but not stored, and last stays null so
        // that its command lines are dropped with it.
        if ((long)modes.size() < count) {
          last = keepArray(std::vector<BeditorKeyMode>{mode});
          modes.push_back(last);
        }
        have = in.next();
      } else if (end == kEndOfFile) {
        // A mode cut off by the end of the file is dropped, while those read before it are kept.
        have = false;
      }
      // After an invalid mode the line that ended it is the next section line.
    } else if (in.line == "[CommandLine]") {
      BeditorCommandLine cl;
      if (readCommandLine(in, &cl) != kEnded) {
        valid = false;
        break;
      }
      if (last)
        last->commandLine = keepArray(std::vector<BeditorCommandLine>{cl});
      have = in.next();
    } else {
      valid = false;
    }
  }
  fclose(f);
  // The set holds the modes read, at most as many as counted, and at least one.
  if (!valid || modes.empty())
    return -1;
  set->modeCount = (int)modes.size();
  set->modes = keepArray(modes);
  // Checked against the modes stored, not the header's count: with Counter=3, two modes read and
  // CurrentMode=2, mode 0 becomes current.
  set->currentMode = current >= 0 && current < set->modeCount ? (int)current : 0;
  return 0;
}

// The caller releases the text with XtFree. A null mode gives just the "#override " prefix.
char *BeditorModeTranslationText(const BeditorKeyMode *mode, int part)
{
  std::string text = "#override ";
  if (mode)
    appendEntries(text, mode, part);
  return XtNewString(text.c_str());
}

// Rebuilds the keys of all views of the document from the current mode. Call it again after
// choosing another set, since nothing else here updates the views.
void BeditorSetKeybinding(Widget w)
{
  std::vector<Widget> views = viewsOf(w);
  XtTranslations fixed = parsedTable(BeditorFixedTranslations);
  if (!loaded) {
    for (Widget v : views)
      XtOverrideTranslations(v, fixed);
    return;
  }
  addCallAccel(w);
  // Removes the old translations first; overriding alone would leave keys that the new mode
  // doesn't mention bound as before.
  for (Widget v : views)
    XtUninstallTranslations(v);
  const BeditorKeyMode *mode = loaded->modes[loaded->currentMode];
  const BeditorKeyMode *over = nullptr;
  // Finds the mode named by the Override label; if several share it, the last one is used. Only
  // its visible entries are added, after the mode's own.
  for (int i = 0; mode->override && i < loaded->modeCount; i++)
    if (loaded->modes[i]->label && strcmp(loaded->modes[i]->label, mode->override) == 0)
      over = loaded->modes[i];
  char *hidden = BeditorModeTranslationText(mode, 1);
  std::string visible = "#override ";
  appendEntries(visible, mode, 0);
  if (over)
    appendEntries(visible, over, 0);
  // A table that does not parse is left out; without the visible one the
  // fixed table is left out too.
  if (XtTranslations t = parsedTable(hidden))
    for (Widget v : views)
      XtOverrideTranslations(v, t);
  XtFree(hidden);
  XtTranslations shown = parsedTable(visible.c_str());
  if (!shown)
    return;
  // Order matters: a later override wins for the same event, so the visible keys go over the
  // hidden ones and the fixed table over both.
  for (Widget v : views) {
    XtOverrideTranslations(v, shown);
    XtOverrideTranslations(v, fixed);
  }
}

void BeditorSetAccelerator(Widget button, const char *description, Widget *widgets, int count)
{
  if (!loaded || !button || !description)
    return;
  // Menu keys come from the first mode, whichever mode is current.
  const BeditorKeyMode *mode = loaded->modes[0];
  for (int i = 0; i < mode->entryCount; i++) {
    const BeditorKeyEntry &e = mode->entries[i];
    // Only menu accelerators (entries with a widget path): an editing entry
    // of the same description ("Goto Next Bookmark") keeps its own binding.
    if (!e.key || !*e.key || !e.description || strcmp(e.description, description) != 0 || !e.widgetPath ||
        !*e.widgetPath)
      continue;
    const char *key = e.reserved && *e.reserved ? e.reserved : e.key;
    // The button's own name goes into the action, not the entry's path: key "Ctrl <Key>e" with
    // action callAccel and a button named exit gives "Ctrl <Key>e:\tcallAccel(*exit)". The "*"
    // lets callAccel find that name at any depth below the shell.
    std::string text = std::string("#override ") + key + ":\t" + (e.action ? e.action : "") + "(*" +
                       XtName(button) + ")\n";
    XtTranslations t = parsedTable(text.c_str());
    if (!t)
      continue;
    // With a count of 0 the array isn't touched and only the button's key text is set.
    if (count > 0)
      addCallAccel(widgets[0]);
    for (int k = 0; k < count; k++)
      XtOverrideTranslations(widgets[k], t);
    // The readable form of each of the comma-separated keys.
    std::string shown, keys = e.key;
    // Takes one key per round: "Ctrl <Key>a,Ctrl <Key>b" is shown as "Ctrl-a, Ctrl-b".
    for (size_t from = 0; from <= keys.size();) {
      size_t comma = keys.find(',', from);
      std::string one = keys.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      // Copied at once, because NiceWord reuses one static buffer.
      shown += (shown.empty() ? "" : ", ") + std::string(NiceWord(one.c_str()));
      if (comma == std::string::npos)
        break;
      from = comma + 1;
    }
    XmString xs = XmStringCreateLocalized((char *)shown.c_str());
    // The first NULL is the value of XmNaccelerator, the second ends the list. Motif thus only
    // displays the text, and the key itself works through the translations installed above.
    XtVaSetValues(button, XmNacceleratorText, xs, XmNaccelerator, NULL, NULL);
    XmStringFree(xs);
  }
}

char *GetModifiersString(unsigned int mask)
{
  // Shared by all calls, so a result lasts until the next one. The longest texts are 16 and 23
  // characters, which fit in 32 bytes; a further modifier needs that sum checked again.
  static char text[32];
  text[0] = 0;
  if (mask & ShiftMask)
    strcat(text, "Shift ");
  if (mask & ControlMask)
    strcat(text, "Ctrl ");
  if (mask & Mod1Mask)
    strcat(text, "Mod1 ");
  // Other bits, such as Lock, are ignored; a mask with none of the three gives a text demanding
  // that the modifiers be up.
  if (!text[0])
    strcpy(text, "~Ctrl ~Alt ~Meta ~Shift");
  return text;
}

// Turns a translation key into menu text: "Mod1 <Key>period" becomes "Alt-." and "Shift
// <Key>osfPageUp" becomes "Shift-PageUp". A null key gives an empty text.
char *NiceWord(const char *key)
{
  static const struct {
    const char *name;
    char c;
  } names[] = {
      {"grave", '`'},       {"asciitilde", '~'}, {"exclam", '!'},     {"at", '@'},          {"numbersign", '#'},
      {"dollar", '$'},      {"percent", '%'},    {"asciicircum", '^'}, {"ampersand", '&'},  {"asterisk", '*'},
      {"parenleft", '('},   {"parenright", ')'}, {"minus", '-'},      {"underscore", '_'}, {"equal", '='},
      {"plus", '+'},        {"braceleft", '{'},  {"braceright", '}'}, {"bracketleft", '['}, {"bracketright", ']'},
      {"semicolon", ';'},   {"colon", ':'},      {"apostrophe", '\''}, {"quotedbl", '"'},  {"comma", ','},
      {"less", '<'},        {"period", '.'},     {"greater", '>'},    {"slash", '/'},      {"question", '?'},
      {"backslash", '\\'},  {"bar", '|'},
  };
  // Returned to the caller, so the next call overwrites it.
  static std::string out;
  out.clear();
  const char *p = key ? key : "";
  while (*p == ' ' || *p == '\t')
    p++;
  // Modifier words up to the first "<".
  while (*p && *p != '<') {
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '<')
      p++;
    std::string word(start, p);
    // Words such as "~Ctrl" say what must not be held, which a reader of the menu doesn't need.
    if (word[0] == '~' || word.compare(0, 4, "None") == 0) {
      // left out
    } else if (word.compare(0, 4, "Mod1") == 0 || word.compare(0, 4, "Meta") == 0)
      out += "Alt-";
    else
      out += word + "-";
    while (*p == ' ' || *p == '\t')
      p++;
  }
  // For other events, such as a button press, only the modifiers are returned.
  if (strncmp(p, "<Key>", 5) == 0) {
    if (!out.empty() && out.back() != '-')
      out += "-";
    p += 5;
    while (*p == ' ' || *p == '\t')
      p++;
    const char *end = p;
    while (*end && *end != ' ' && *end != '\t')
      end++;
    std::string sym(p, end);
    // Tested before the general "osf" rule, which would turn it into "Cancel".
    if (sym == "osfCancel")
      sym = "Esc";
    else if (sym.compare(0, 3, "osf") == 0)
      sym.erase(0, 3);
    out += sym;
  }
  // The key itself is what follows the last dash, or the whole text when there is no modifier.
  size_t dash = out.rfind('-');
  size_t lastAt = dash == std::string::npos ? 0 : dash + 1;
  bool upper = false;
  // A capital stands for Shift on a one-character key: "Ctrl-Shift-a" loses "Shift-" and ends as
  // "Ctrl-A", while "Ctrl-a" stays lower case. The start of the key moves back by the six
  // characters removed.
  if (out.size() - lastAt == 1) {
    size_t shift = out.find("Shift-");
    if (shift != std::string::npos) {
      out.erase(shift, 6);
      lastAt -= 6;
      upper = true;
    }
  }
  std::string lastPart = out.substr(lastAt);
  for (const auto &n : names)
    if (lastPart == n.name) {
      // Runs after the Shift step, when the name is still longer than one character, so
      // "Shift-comma" becomes "Shift-," and keeps its modifier.
      out.replace(lastAt, std::string::npos, 1, n.c);
      upper = true;
      break;
    }
  if (upper && out.size() - lastAt == 1)
    out[lastAt] = (char)toupper((unsigned char)out[lastAt]);
  return (char *)out.c_str();
}

// Adds a table once per application context; without the check, each call would add the same
// actions again. Tables are compared by address, so callers must pass one with static storage and
// not a fresh copy.
void _XmBeditorAddActions(Widget w, XtActionsRec *actions, Cardinal count)
{
  static std::vector<std::pair<XtAppContext, XtActionsRec *>> done;
  XtAppContext app = XtWidgetToApplicationContext(w);
  for (const auto &d : done)
    if (d.first == app && d.second == actions)
      return;
  done.push_back({app, actions});
  XtAppAddActions(app, actions, count);
}

} // extern "C"
