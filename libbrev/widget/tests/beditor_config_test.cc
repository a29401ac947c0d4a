// The host's configuration of the editor: resources and fonts (in a fresh
// process per resource file), language settings, key-binding files, the
// translations of a mode, readable key texts and menu accelerators, driven
// by real key events.
#include "widget_host.h"
#include "widget/BeditorConfig.h"

#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <X11/Xatom.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <tuple>
#include <filesystem>
#include <vector>
#include <sstream>

namespace {

// An empty TARVEL counts as unset, since joining it would give "/brev_langs.so" in the file
// system's root. The build's TARVEL_TEST_ROOT is then used instead.
std::string pluginPath()
{
  const char *root = getenv("TARVEL");
  return std::string(root && *root ? root : TARVEL_TEST_ROOT) + "/brev_langs.so";
}

// One directory for the files of every test in this process, removed with
// what is left in it when the process ends.
std::string tempDir()
{
  // Being a local static, the directory is made at the first call and every later call returns the
  // same path. Its destructor runs at normal process exit. A child started by runChild is a
  // separate process and its one test does not call this function, so it makes no directory of its
  // own.
  static struct Dir {
    std::string path;
    Dir()
    {
      // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not
      // a pointer to a literal.
      char t[] = "/tmp/beditor_config_XXXXXX";
      path = mkdtemp(t);
    }
    ~Dir()
    {
      // The overload with an error code does not report a failed removal by throwing; an exception
      // leaving a destructor would end the process.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } dir;
  return dir.path;
}

// Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of its
// statement, so the file is complete when the path is returned. A name used twice replaces the
// earlier file.
std::string writeFile(const std::string &name, const std::string &text)
{
  std::string path = tempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// ---- readable key texts ----

TEST(NiceWord, ReadsTranslationKeys)
{
  // The rows fix these rules: negated modifiers and "None" vanish, Mod1 and Meta both read "Alt",
  // and the osf prefix is dropped, with osfCancel shown as "Esc". Shift before a single letter
  // turns into the capital, so "Shift Ctrl <Key>a" gives "Ctrl-A", while before a named key it is
  // written out. An event that is no key leaves just the modifiers, as in "Ctrl-".
  const struct {
    const char *key, *shown;
  } rows[] = {
      {"Ctrl <Key>s", "Ctrl-s"},
      {"Mod1 <Key>period", "Alt-."},
      {"~Ctrl ~Shift Mod1 <Key>osfLeft", "Alt-Left"},
      {"Shift <Key>Tab", "Shift-Tab"},
      {"Shift <Key>osfHelp", "Shift-Help"},
      {"Ctrl Mod1 <Key>s", "Ctrl-Alt-s"},
      {"Shift Ctrl <Key>a", "Ctrl-A"},
      {"Meta<Key>x", "Alt-x"},
      {"  None <Key>osfCancel", "Esc"},
      {"<Key>F5", "F5"},
      {"Ctrl<Key>bracketleft", "Ctrl-["},
      {"Shift ~Mod1<Key>osfPageDown", "Shift-PageDown"},
      {"Ctrl <Btn1Down>", "Ctrl-"},
      {"Ctrl <Key> minus", "Ctrl--"},
  };
  for (const auto &r : rows)
    EXPECT_STREQ(r.shown, NiceWord(r.key)) << r.key;
  // Unlike NiceWord, this one keeps the translation-table spelling "Mod1" and puts a blank after
  // each modifier.
  EXPECT_STREQ("Shift Ctrl Mod1 ", GetModifiersString(ShiftMask | ControlMask | Mod1Mask));
  // A mask with none of Shift, Control and Mod1 gives the negated form, here tried with Mod4Mask.
  EXPECT_STREQ("~Ctrl ~Alt ~Meta ~Shift", GetModifiersString(Mod4Mask));
}

// ---- key-binding files ----

// A set as one line: "current | label(entries)[+cl pairs] ...".
std::string describe(const BeditorKeyBindings &set)
{
  // The text stands for the whole set in one comparison. A mode with a command line of no pairs
  // prints "+cl0", which keeps it apart from a mode that has no command line and prints nothing.
  std::ostringstream out;
  out << set.currentMode << " |";
  for (int i = 0; i < set.modeCount; i++) {
    const BeditorKeyMode *m = set.modes[i];
    out << " " << m->label << "(" << m->entryCount << ")";
    if (m->commandLine)
      out << "+cl" << m->commandLine->count;
  }
  return out.str();
}

// Counter gives the number of entry lines that follow. This mode has two entries and the next two
// modes have one each, so the expected texts read A(2), B(1) and C(1).
const char kModeA[] = "[MODE]\nLabel=A\nCounter=2\nCtrl <Key>a:First:insertString(a)\n"
                      "Ctrl <Key>b:Second:insertString(b)\n[END]\n";
const char kModeB[] = "[MODE]\nLabel=B\nCounter=1\nCtrl <Key>F5:Five:insertString(five)\n[END]\n";
const char kModeC[] = "[MODE]\nLabel=C\nCounter=1\nCtrl <Key>F6:Six:insertString(six)\n[END]\n";

TEST(KeyBindingFile, EachEdgeCase)
{
  // Each row is a complete file. The ones that build on kModeA and its fellows vary the header or
  // what stands between the modes; the failing rows carry no expected text because the set is not
  // looked at after an error.
  const struct {
    const char *name;
    std::string text;
    int rc;                // 0, -1, or 1 for "an errno value"
    const char *described; // when read
  } rows[] = {
      {"two modes, the second current", std::string(":v:\nCounter=2\nCurrentMode=1\n") + kModeA + kModeB, 0,
       "1 | A(2) B(1)"},
      {"hexadecimal and octal numbers", std::string(":v:\nCounter=0x2\nCurrentMode=01\n") + kModeA + kModeB, 0,
       "1 | A(2) B(1)"},
      {"modes beyond the count are left out",
       std::string(":v:\nCounter=1\nCurrentMode=0\n") + kModeA + kModeB + kModeC, 0, "0 | A(2)"},
      {"a current mode out of range gives mode 0", std::string(":v:\nCounter=2\nCurrentMode=2\n") + kModeA + kModeB,
       0, "0 | A(2) B(1)"},
      {"a negative current mode gives mode 0", std::string(":v:\nCounter=2\nCurrentMode=-1\n") + kModeA + kModeB, 0,
       "0 | A(2) B(1)"},
      {"fewer modes than counted", std::string(":v:\nCounter=3\nCurrentMode=2\n") + kModeA, 0, "0 | A(2)"},
      {"an entry line without colon ends the entries",
       ":v:\nCounter=1\n[MODE]\nCounter=3\n<Key>F1:One:a()\nShowInMenu=1\nLabel=X\n[END]\n", 0, "0 | X(1)"},
      {"other names in a mode are skipped", std::string(":v:\nCounter=1\n[MODE]\nColour=red\nLabel=Y\n[END]\n"), 0,
       "0 | Y(0)"},
      {"a command line belongs to the mode before it",
       std::string(":v:\nCounter=2\n") + kModeA + "[CommandLine]\nLabel=cl\nCounter=2\none\ntwo\nthree\nfour\n[END]\n" +
           kModeB,
       0, "0 | A(2)+cl2 B(1)"},
      {"a command line count below 1 has no pairs",
       std::string(":v:\nCounter=1\n") + kModeA + "[CommandLine]\nCounter=-4\n[END]\n", 0, "0 | A(2)+cl0"},
      {"a command line before any mode is dropped",
       std::string(":v:\nCounter=1\n[CommandLine]\nCounter=1\na\nb\n[END]\n") + kModeA, 0, "0 | A(2)"},
      {"a mode without [END] gives its slot to the next",
       std::string(":v:\nCounter=1\n[MODE]\nLabel=Broken\n") + kModeB, 0, "0 | B(1)"},
      {"an unknown header name", std::string(":v:\nCounter=1\nModes=1\n") + kModeA, -1, nullptr},
      {"no mode counted", std::string(":v:\nCounter=0\n") + kModeA, -1, nullptr},
      {"an unknown section", std::string(":v:\nCounter=1\n") + kModeA + "[KEYS]\n", -1, nullptr},
      {"a command line without [END]", std::string(":v:\nCounter=1\n") + kModeA + "[CommandLine]\nCounter=1\na\n",
       -1, nullptr},
      {"no mode at all", ":v:\nCounter=1\n", -1, nullptr},
      {"an empty file", "", -1, nullptr},
  };
  // The running number gives each row a file of its own: keys0, keys1 and so on.
  int i = 0;
  for (const auto &r : rows) {
    std::string path = writeFile("keys" + std::to_string(i++), r.text);
    // A new set for each row keeps the modes read from one file out of the next row's result.
    BeditorKeyBindings set;
    int rc = BeditorReadKeyBindingFile(path.c_str(), &set);
    EXPECT_EQ(r.rc, rc) << r.name;
    if (rc == 0 && r.described) {
      EXPECT_EQ(r.described, describe(set)) << r.name;
    }
  }
  BeditorKeyBindings set;
  // A file that cannot be opened returns the positive errno value, whereas the malformed files
  // above return -1.
  EXPECT_EQ(ENOENT, BeditorReadKeyBindingFile((tempDir() + "/none").c_str(), &set));
}

TEST(KeyBindingFile, EntryFieldsAndLongLines)
{
  // The colons part key, description, action and widget path. F2 stops after the description and
  // F3 ends in an empty path; both missing and empty fields are expected as null pointers. The F4
  // line has 10 characters before its 9000 letters, so with 8190 characters kept its action is
  // 8180 letters long.
  std::string path = writeFile("fields", ":v:\nCounter=1\n[MODE]\nLabel=F\nCounter=4\n"
                                         "Ctrl <Key>s:Save File:callAccel:a.b.save_current\n"
                                         "<Key>F2:Only a description\n"
                                         "<Key>F3:Three:act():\n"
                                         "<Key>F4:d:" + std::string(9000, 'a') + "\n[END]\n");
  BeditorKeyBindings set;
  ASSERT_EQ(0, BeditorReadKeyBindingFile(path.c_str(), &set));
  const BeditorKeyEntry *e = set.modes[0]->entries;
  // This has to be an assertion that stops the test, because the checks below index entries 0 to
  // 3.
  ASSERT_EQ(4, set.modes[0]->entryCount);
  EXPECT_STREQ("Ctrl <Key>s", e[0].key);
  EXPECT_STREQ("Save File", e[0].description);
  EXPECT_STREQ("callAccel", e[0].action);
  EXPECT_STREQ("a.b.save_current", e[0].widgetPath);
  EXPECT_STREQ("Only a description", e[1].description);
  EXPECT_EQ(nullptr, e[1].action);
  EXPECT_EQ(nullptr, e[1].widgetPath);
  EXPECT_STREQ("act()", e[2].action);
  EXPECT_EQ(nullptr, e[2].widgetPath);
  // 8190 characters of a line count.
  EXPECT_EQ(8190u - strlen("<Key>F4:d:"), strlen(e[3].action));
}

TEST(KeyBindingFile, ModeTranslationText)
{
  // Counter is 6 because the three heading lines, whose key is empty, are counted as entries too.
  // ":Hidden Actions:" divides the mode: F1 and F2 belong to part 0, F4 to part 1.
  std::string path = writeFile("text", ":v:\nCounter=1\n[MODE]\nLabel=T\nCounter=6\n"
                                       ":Visible:\n"
                                       "<Key>F1:One:one()\n"
                                       "<Key>F2:Menu entry:two():menu.two\n"
                                       ":Hidden Actions:\n"
                                       "<Key>F4:Four:four()\n"
                                       ":Empty key, no action:\n"
                                       "[END]\n");
  BeditorKeyBindings set;
  ASSERT_EQ(0, BeditorReadKeyBindingFile(path.c_str(), &set));
  // The second argument picks the part before (0) or after (1) the hidden heading. The text
  // belongs to the caller and is released with XtFree.
  char *before = BeditorModeTranslationText(set.modes[0], 0);
  char *after = BeditorModeTranslationText(set.modes[0], 1);
  // The widget path keeps F2 out, even with an action of its own.
  EXPECT_STREQ("#override <Key>F1:\tone() \n", before);
  // The heading without an action after F4 adds nothing to the translation text.
  EXPECT_STREQ("#override <Key>F4:\tfour() \n", after);
  XtFree(before);
  XtFree(after);
  const BeditorKeyMode *native = BeditorBuiltinKeyBindings()->modes[0];
  // This count is fixed on purpose: an entry added to or taken from the built-in mode must be
  // changed here, and in the shipped key file too, which KeyFileGivesTheBuiltinMode compares entry
  // by entry.
  EXPECT_EQ(84, native->entryCount);
  char *hidden = BeditorModeTranslationText(native, 1);
  EXPECT_STREQ("#override ~Ctrl ~Alt ~Meta <Key>:\tinsertString() \n", hidden);
  XtFree(hidden);
  char *shown = BeditorModeTranslationText(native, 0);
  // Entries that call a menu button through a widget path stay out of the text, so callAccel must
  // not turn up in the visible part.
  EXPECT_EQ(std::string::npos, std::string(shown).find("callAccel")) << shown;
  EXPECT_NE(std::string::npos, std::string(shown).find("Shift <Key>Return:\tsetBookmark() \n")) << shown;
  XtFree(shown);
}

// ---- resources and fonts, each in a fresh process ----

// The child: initialises with the resource file named by
// BEDITOR_CONFIG_CHILD and prints what it read.
TEST(ConfigChild, PrintResources)
{
  // In an ordinary run the variable is unset and the test skips itself. It needs a process of its
  // own because BeditorInitResources reads its files only once per process, so a second resource
  // file could not be tried in the same one.
  const char *res = getenv("BEDITOR_CONFIG_CHILD");
  if (!res)
    GTEST_SKIP() << "run by ConfigResources";
  XtToolkitInitialize();
  XtAppContext a = XtCreateApplicationContext();
  int argc = 1;
  char name[] = "beditor_test";
  char *argv[] = {name, nullptr};
  Display *d = XtOpenDisplay(a, nullptr, "beditor_test", "Tarvel", nullptr, 0, &argc, argv);
  ASSERT_NE(nullptr, d);
  Widget top = XtVaAppCreateShell("top", "Tarvel", applicationShellWidgetClass, d, NULL);
  EXPECT_EQ(0, BeditorInitResources(top, pluginPath().c_str(), res, nullptr));
  // The second call names files that do not exist and must still return 0. What is printed below
  // has to come from the first call.
  EXPECT_EQ(0, BeditorInitResources(top, "/none.so", "/none", nullptr));
  const BeditorResources &r = brev_resources;
  // A null tab list is printed as -1; otherwise its first width is shown.
  printf("special=%d undo=%d tabs=%d\n", r.specialTabsPolicy, r.undoDepth,
         r.fixedWidthTabs ? r.fixedWidthTabs[0] : -1);
  int n = 0;
  const Arg *args = BeditorFontArgs(&n);
  for (int i = 0; i < n; i++) {
    unsigned long atom = 0;
    // Each argument's value is a loaded XFontStruct. Its FONT property holds the full name, so an
    // alias such as "6x13" is reported in the same form that fontName gives the parent for
    // comparison.
    XGetFontProperty((XFontStruct *)args[i].value, XA_FONT, &atom);
    char *fontName = XGetAtomName(d, atom);
    printf("%s=%s\n", args[i].name, fontName);
    XFree(fontName);
  }
  printf("languages=%d\n", BeditorLanguageTable() != nullptr);
  // Standard output is a pipe here and therefore buffered in full; flushing hands the lines over
  // at once, ahead of whatever the process does next.
  fflush(stdout);
}

// The full name of a font as the server has it.
std::string fontName(Display *d, const char *pattern)
{
  XFontStruct *f = XLoadQueryFont(d, pattern);
  if (!f)
    return "<none>";
  unsigned long atom = 0;
  XGetFontProperty(f, XA_FONT, &atom);
  char *n = XGetAtomName(d, atom);
  // The copy must be made before XFree releases the server's string.
  std::string out = n;
  XFree(n);
  XFreeFont(d, f);
  return out;
}

std::string runChild(const std::string &resourceFile)
{
  // The command goes through a shell, where /proc/self/exe would name the shell, so this process's
  // number is written out to run the same test program again. The filter limits the child to the
  // printing test, and 2>&1 brings its error messages into the text that failed checks show.
  std::string cmd = "BEDITOR_CONFIG_CHILD='" + resourceFile +
                    "' /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=ConfigChild.* 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  // When popen fails the loop is not entered and the result is empty, so the callers' searches
  // fail with a plain message.
  while (p && fgets(buf, sizeof buf, p))
    out += buf;
  if (p)
    pclose(p);
  return out;
}

TEST(ConfigResources, FallbackLinesAndFontSets)
{
  // The parent opens its own connection just to turn font patterns into full names on the same
  // display that the child uses.
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, d);
  const char *upright = "-*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1";
  const char *oblique = "-*-*-medium-o-normal-*-14-*-75-75-m-*-iso8859-1";
  // No resource file: the fallback lines, whose "specialTabsPolicy" picks
  // the second font set, every slot by its own name.
  std::string out = runChild(tempDir() + "/missing.ad");
  EXPECT_NE(std::string::npos, out.find("special=1 undo=200 tabs=-1\n")) << out;
  // The slots are searched for as one run of lines, which checks their order as well. The leading
  // newline ties the match to the start of a line.
  EXPECT_NE(std::string::npos, out.find("\nfont=" + fontName(d, upright) + "\nfont1=" + fontName(d, oblique) +
                                        "\nfont2=" + fontName(d, upright) + "\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("font5=")) << out;
  EXPECT_NE(std::string::npos, out.find("languages=1")) << out;

  // The first set: without "customAllFonts" slots 2 to 5 take the text font.
  std::string first = "*textFont: 6x13\n*commentFont: 7x14\n*reservedWordsFont: 9x15\n"
                      "*textFont1: 10x20\n*specialTabsPolicy: False\n*undoDepth: 7\n";
  out = runChild(writeFile("first.ad", first));
  EXPECT_NE(std::string::npos, out.find("special=0 undo=7 tabs=-1\n")) << out;
  std::string t = fontName(d, "6x13");
  // The file sets reservedWordsFont to 9x15, yet font2 is expected to be the 6x13 text font. Slot
  // 1, the comment font, is the one that keeps its own name without "customAllFonts".
  EXPECT_NE(std::string::npos, out.find("\nfont=" + t + "\nfont1=" + fontName(d, "7x14") + "\nfont2=" + t +
                                        "\nfont3=" + t + "\nfont4=" + t + "\nfont5=" + t + "\n"))
      << out;
  // With it each slot has its own name; unset names and fonts the server
  // does not have are left out.
  out = runChild(writeFile("custom.ad", first + "*customAllFonts: True\n*specialCharsFont: no-such-font\n"));
  // "languages" directly after font2 proves that slots 3 to 5 are missing from the list: none of
  // them has a name that gives a font. The reserved words' 9x15 now appears in slot 2.
  EXPECT_NE(std::string::npos, out.find("\nfont=" + t + "\nfont1=" + fontName(d, "7x14") + "\nfont2=" +
                                        fontName(d, "9x15") + "\nlanguages"))
      << out;
  // The second set with its tab list.
  out = runChild(writeFile("second.ad", first + "*specialTabsPolicy: True\n*fixedWidthTabs: 24\n"));
  EXPECT_NE(std::string::npos, out.find("special=1 undo=7 tabs=24\n")) << out;
  // Of the second set this file names just textFont1, so slot 0 with 10x20 is the single font
  // reported and the names of the first set play no part.
  EXPECT_NE(std::string::npos, out.find("\nfont=" + fontName(d, "10x20") + "\nlanguages")) << out;
  XCloseDisplay(d);
}

// ---- the files shipped in the installation root ----

// A database's entries as "bindings and names: value" lines, sorted.
std::vector<std::string> databaseEntries(XrmDatabase db)
{
  std::vector<std::string> out;
  // Empty name and class prefixes, each just the terminator, make the enumeration below start at
  // the root and so visit the whole database.
  XrmName all[] = {NULLQUARK};
  XrmClass anyClass[] = {NULLQUARK};
  // Xrm takes a plain C function, so the lambda captures nothing and reaches the result vector
  // through the closure pointer.
  auto add = [](XrmDatabase *, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation *, XrmValue *value,
                XPointer closure) -> Bool {
    std::string line;
    for (int i = 0; quarks[i] != NULLQUARK; i++)
      line += std::string(bindings[i] == XrmBindLoosely ? "*" : ".") + XrmQuarkToString(quarks[i]);
    ((std::vector<std::string> *)closure)->push_back(line + ": " + std::string((char *)value->addr));
    // False asks for the next entry; True would end the enumeration at the first one.
    return False;
  };
  XrmEnumerateDatabase(db, all, anyClass, XrmEnumAllLevels, add, (XPointer)&out);
  // The order of enumeration does not follow the order of the lines read, so both lists are sorted
  // before they are compared.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ShippedFiles, ResourceFileHoldsTheFallbackSettings)
{
  std::string shipped = std::string(TARVEL_TEST_ROOT) + "/Beditor.ad";
  ASSERT_EQ(0, access(shipped.c_str(), R_OK)) << shipped << " is not installed";
  // The resource manager has to be initialised before the database calls below, as no toolkit or
  // display has been set up in this test.
  XrmInitialize();
  XrmDatabase file = XrmGetFileDatabase(shipped.c_str());
  ASSERT_NE(nullptr, file);
  std::string text;
  // The list of fallback lines ends with a null pointer. Joined with newlines they parse just as
  // the file does.
  for (const char **line = BeditorDefaultResources; *line; line++)
    text += std::string(*line) + "\n";
  XrmDatabase fallback = XrmGetStringDatabase(text.c_str());
  std::vector<std::string> fromFile = databaseEntries(file), fromLines = databaseEntries(fallback);
  // The fixed count keeps the comparison below from passing on two empty lists. It has to change
  // together with the fallback lines.
  EXPECT_EQ(26u, fromLines.size());
  EXPECT_EQ(fromLines, fromFile);
  XrmDestroyDatabase(file);
  XrmDestroyDatabase(fallback);
  // And the editor reads the same settings and fonts from it (the child's
  // own lines: lower-case "name=value").
  auto report = [](const std::string &out) {
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
      if (!line.empty() && islower((unsigned char)line[0]))
        kept += line + "\n";
    return kept;
  };
  std::string fromFallback = report(runChild(tempDir() + "/missing.ad"));
  // If neither child printed anything, the two reports would be equal; this check makes sure that
  // there is something to compare.
  EXPECT_NE(std::string::npos, fromFallback.find("undo=200")) << fromFallback;
  EXPECT_EQ(fromFallback, report(runChild(shipped)));
}

TEST(ShippedFiles, KeyFileGivesTheBuiltinMode)
{
  std::string shipped = std::string(TARVEL_TEST_ROOT) + "/beditor.keys";
  BeditorKeyBindings set;
  ASSERT_EQ(0, BeditorReadKeyBindingFile(shipped.c_str(), &set)) << shipped;
  const BeditorKeyBindings *builtin = BeditorBuiltinKeyBindings();
  ASSERT_EQ(builtin->modeCount, set.modeCount);
  EXPECT_EQ(builtin->currentMode, set.currentMode);
  const BeditorKeyMode &a = *builtin->modes[0], &b = *set.modes[0];
  EXPECT_STREQ(a.label, b.label);
  // Only the presence of an override is compared here, not its text.
  EXPECT_EQ(a.override == nullptr, b.override == nullptr);
  EXPECT_EQ(nullptr, b.commandLine);
  EXPECT_EQ(std::make_tuple(a.showInMenu, a.viMoving, a.searchMode), std::make_tuple(b.showInMenu, b.viMoving, b.searchMode));
  ASSERT_EQ(a.entryCount, b.entryCount);
  auto field = [](const char *s) { return std::string(s ? s : "<none>"); };
  for (int i = 0; i < a.entryCount; i++) {
    const BeditorKeyEntry &x = a.entries[i], &y = b.entries[i];
    EXPECT_EQ(field(x.key), field(y.key)) << "entry " << i;
    EXPECT_EQ(field(x.description), field(y.description)) << "entry " << i;
    EXPECT_EQ(field(x.action), field(y.action)) << "entry " << i;
    EXPECT_EQ(field(x.widgetPath), field(y.widgetPath)) << "entry " << i;
  }
  // Equal entries should also give equal translation texts, for the visible part (0) and the
  // hidden one (1).
  for (int part : {0, 1}) {
    char *fromBuiltin = BeditorModeTranslationText(&a, part), *fromFile = BeditorModeTranslationText(&b, part);
    EXPECT_STREQ(fromBuiltin, fromFile) << "part " << part;
    XtFree(fromBuiltin);
    XtFree(fromFile);
  }
}

// ---- an editor of the host ----

struct Config : WidgetHost {
  Widget w = nullptr;
  void SetUp() override
  {
    WidgetHost::SetUp();
    // Neither of these two files exists, so the tests start from the fallback settings, whatever
    // is installed. The shell from the base class's SetUp is needed first.
    BeditorInitResources(shell, pluginPath().c_str(), (tempDir() + "/no.ad").c_str(),
                         (tempDir() + "/no.keys").c_str());
  }
  void Focus()
  {
    // The order matters: X refuses the focus to a window that is not viewable, so the shell is
    // shown first. It then gets the X focus, Motif passes it on to the editor, and the pump lets
    // the focus events arrive before keys are sent.
    Show();
    XSetInputFocus(Dpy(), XtWindow(shell), RevertToParent, CurrentTime);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    TvtPump(App(), 100);
  }
  std::string LineText(int n)
  {
    BeditorLine *l = GetLineByNumber(XmBeditorGetDoc(w), n);
    return l ? std::string(l->text, (size_t)l->length) : "<none>";
  }
  // Types SYM with the modifiers MODS held (names apart by blanks) and
  // waits until the editor has been handed the last of their releases
  // (at most ten seconds), however late the display delivers them.
  void Type(const char *sym, const char *mods = "")
  {
    // The counting dispatcher is put in once, at the first Type of a test. A second time, the
    // "previous" dispatcher returned would be countRelease itself, which would then call itself
    // without end.
    if (!keptDispatcher)
      keptDispatcher = XtSetEventDispatcher(Dpy(), KeyRelease, countRelease);
    // The counter runs on through all tests of the process, so the goal is relative to its present
    // value: one release for the key itself and one for each modifier name. "Alt_L Shift_L" has
    // two word starts, giving three releases in all.
    int want = keyReleases + 1;
    for (const char *c = mods; *c; c++)
      if (*c != ' ' && (c == mods || c[-1] == ' '))
        want++;
    TvtKey(Dpy(), sym, mods);
    // A thousand rounds of 10 ms make up the ten seconds; the loop ends as soon as the last
    // release has been counted.
    for (int i = 0; i < 1000 && keyReleases < want; i++)
      TvtPump(App(), 10);
    EXPECT_GE(keyReleases, want) << "the keys " << mods << " " << sym << " did not all come";
  }
  void TearDown() override
  {
    // The old dispatcher goes back while the base class still has its display set up. Clearing the
    // pointer afterwards lets the next test's first Type install the counter again.
    if (keptDispatcher)
      XtSetEventDispatcher(Dpy(), KeyRelease, keptDispatcher);
    keptDispatcher = nullptr;
    WidgetHost::TearDown();
  }
  // Key releases handed out since the first Type, through the dispatcher
  // that was in place before.
  static inline int keyReleases = 0;
  static inline XtEventDispatchProc keptDispatcher = nullptr;
  static Boolean countRelease(XEvent *event)
  {
    keyReleases++;
    // The event must be passed on, or no widget would ever receive its key releases.
    return keptDispatcher(event);
  }
};

TEST_F(Config, LanguageFeatureRules)
{
  int fonts = 0;
  const Arg *fontArgs = BeditorFontArgs(&fonts);
  // The fallback settings name a font for each of the six slots. The test stops here if one is
  // missing, since the editor is made with these arguments.
  ASSERT_EQ(6, fonts);
  w = Make(shell, std::vector<Arg>(fontArgs, fontArgs + fonts));
  // One language of each kind of feature words from the plug-in.
  const ParserDescription *noAuto = nullptr, *withAuto = nullptr;
  // The table ends with a null pointer, and a null table simply gives no languages. The first
  // match of each kind is kept.
  for (const ParserDescription *const *d = (const ParserDescription *const *)BeditorLanguageTable(); d && *d; d++) {
    const ParserFeatures *f = (*d)->features;
    if (f && f->contextOutlining && f->smartIndent && !f->autoIndent && !noAuto)
      noAuto = *d;
    if (f && f->autoIndent && !withAuto)
      withAuto = *d;
  }
  // The plug-in must have a language without automatic indentation; one with it is optional, and
  // its checks are skipped when none is found.
  ASSERT_NE(nullptr, noAuto);
  // These settings are shared by the whole process and the loop changes them, so they are put back
  // after it for the tests that follow.
  BeditorResources saved = brev_resources;
  const struct {
    Boolean autoIndent, smartIndent;
  } apps[] = {{False, False}, {True, False}, {False, True}, {True, True}};
  for (const auto &a : apps) {
    brev_resources.autoIndent = a.autoIndent;
    brev_resources.smartIndent = a.smartIndent;
    std::string label = "app auto " + std::to_string(a.autoIndent) + " smart " + std::to_string(a.smartIndent);
    BeditorSetupRendering(w, noAuto->key);
    EXPECT_TRUE(B(w).contextOutlining) << label;
    EXPECT_FALSE(B(w).autoIndent) << label;
    // A language that offers smart but not automatic indentation takes either switch as a wish for
    // smart indentation. With auto True and smart False, for example, autoIndent stays off and
    // smartIndent goes on.
    EXPECT_EQ(a.autoIndent || a.smartIndent, B(w).smartIndent) << label;
    EXPECT_EQ(noAuto->outliningProc, B(w).outliningProc);
    if (withAuto) {
      BeditorSetupRendering(w, withAuto->key);
      EXPECT_EQ(a.autoIndent, B(w).autoIndent) << label << " " << withAuto->key;
      // Here the application's automatic switch decides alone. With both switches False, a
      // language that offers smart indentation still gets it; with auto True it does not, whatever
      // the smart switch says.
      EXPECT_EQ(!a.autoIndent && withAuto->features->smartIndent, B(w).smartIndent) << label;
    }
    // A key that names no language: plain settings.
    BeditorSetupRendering(w, "no such language");
    EXPECT_FALSE(B(w).contextOutlining || B(w).smartIndent || B(w).autoIndent) << label;
    // The rounds above have just set this pointer from a real language, so the check shows that an
    // unknown key clears it and does not leave the old one in place.
    EXPECT_EQ(nullptr, B(w).outliningProc);
    EXPECT_EQ(nullptr, B(w).parserParameters);
  }
  brev_resources = saved;
  // The loop ended on an unknown language, so a real one must be set up again before the text is
  // coloured.
  BeditorSetupRendering(w, "python");
  EXPECT_EQ(200, XmBeditorGetUndoDepth(w));
  EXPECT_STREQ("", B(w).parserParameters);
  Load(w, kPython);
  Show();
  // The fallback lines' colours for the font slots.
  for (const char *colour : {"#692608", "forestgreen", "firebrick", "navyblue"})
    EXPECT_GT(CountPixels(w, 0, 0, 400, 300, Named(w, colour)), 20) << colour;
  EXPECT_NE("", TvtScreenshot(Dpy(), XtWindow(w), "config_python_fallback"));
}

TEST_F(Config, BuiltinBindingsAndQuotePairs)
{
  int source = 0;
  // The fixture's SetUp has left a set loaded; it is taken away next to show that another
  // initialisation does not bring it back.
  ASSERT_NE(nullptr, BeditorLoadedKeyBindings(&source));
  BeditorUseKeyBindings(nullptr);
  BeditorInitResources(shell, nullptr, nullptr, nullptr); // no second reading
  ASSERT_EQ(nullptr, BeditorLoadedKeyBindings(&source));
  BeditorUseKeyBindings(BeditorBuiltinKeyBindings());
  w = Make(shell);
  Load(w, "\none\n");
  XmBeditorSetUndoDepth(w, 50);
  BeditorSetKeybinding(w);
  Focus();
  // "x" is typed on the empty first line, Alt+apostrophe adds the pair and leaves the cursor after
  // its first quote, and "y" lands there. The line then reads x, quote, y, backslash, n, quote.
  Type("x");
  Type("apostrophe", "Alt_L");
  Type("y");
  // Both keys put a pair of double quotes around a backslash and n, the
  // cursor inside.
  EXPECT_EQ("x\"y\\n\"", LineText(1));
  Type("Down");
  Type("Home");
  Type("quotedbl", "Alt_L Shift_L");
  Type("z");
  EXPECT_EQ("\"z\\n\"one", LineText(2));
  // Control+Home returns to the start of the text, so Delete takes the "x" typed first and leaves
  // the pair alone.
  Type("Home", "Control_L");
  Type("Delete");
  EXPECT_EQ("\"y\\n\"", LineText(1));
}

TEST_F(Config, CurrentModeAndOverride)
{
  // Mode 1 (current) adds mode 0's visible entries through "Override";
  // its own win where both bind a key; hidden entries go first. Keys
  // without Ctrl, Alt or Meta go to the fixed table's catch-all.
  std::string path = writeFile("modes", ":v:\nCounter=3\nCurrentMode=1\n"
                                        "[MODE]\nLabel=base\nCounter=3\nCtrl <Key>F5:Five:insertString(base5)\n"
                                        "Ctrl <Key>F6:Six:insertString(base6)\nCtrl <Key>F7:Seven:insertString(x):menu.seven\n[END]\n"
                                        "[MODE]\nLabel=mine\nOverride=base\nCounter=4\nCtrl <Key>F6:Six:insertString(mine6)\n"
                                        ":Hidden Actions:\nCtrl <Key>F8:Eight:insertString(hidden8)\n"
                                        "~Ctrl ~Alt ~Meta <Key>:Insert:insertString()\n[END]\n"
                                        "[MODE]\nLabel=lonely\nOverride=nobody\nCounter=1\nCtrl <Key>F5:Five:insertString(l5)\n[END]\n");
  // The set is static because the library works on this very object: the change of currentMode
  // further down must be seen by the next BeditorSetKeybinding. It also has to stay alive as long
  // as the library may refer to it.
  static BeditorKeyBindings set;
  ASSERT_EQ(0, BeditorReadKeyBindingFile(path.c_str(), &set));
  ASSERT_EQ(1, set.currentMode);
  BeditorUseKeyBindings(&set);
  w = Make(shell);
  Load(w, "\n");
  BeditorSetKeybinding(w);
  Focus();
  // F5 comes from "base" through the override, F6 from the mode itself, F7 does nothing because
  // its entry has a widget path, and F8 comes from the hidden part. With the "a" after them the
  // line is "base5mine6hidden8a".
  for (const char *k : {"F5", "F6", "F7", "F8"})
    Type(k, "Control_L");
  Type("a");
  EXPECT_EQ("base5mine6hidden8a", LineText(1));

  // A mode whose override names no mode gets its own entries only.
  set.currentMode = 2;
  // Binding the same editor again must drop the earlier mode's keys. F6 now adds nothing, F5 adds
  // "l5", and "a" is still inserted although "lonely" has no catch-all entry of its own.
  BeditorSetKeybinding(w);
  for (const char *k : {"F6", "F5"})
    Type(k, "Control_L");
  Type("a");
  EXPECT_EQ("base5mine6hidden8al5a", LineText(1)) << "F6 is bound in no mode of `lonely'";
  // The bindings in use belong to the whole process, so the built-in ones are put back for later
  // tests.
  BeditorUseKeyBindings(BeditorBuiltinKeyBindings());
}

struct Activated {
  int count = 0;
  XtPointer data = nullptr;
};

void countActivation(Widget, XtPointer closure, XtPointer call)
{
  Activated *a = (Activated *)closure;
  a->count++;
  // The pointer is kept for comparison and is not followed: a button called through an accelerator
  // gets the editor widget here, not Motif's usual callback structure.
  a->data = call;
}

TEST_F(Config, AcceleratorsCallTheirButtons)
{
  // The first mode binds Ctrl+S to "Save File"; the current one binds it
  // elsewhere: accelerators come from the first mode only.
  std::string path = writeFile("accels", ":v:\nCounter=2\nCurrentMode=1\n"
                                         "[MODE]\nLabel=first\nCounter=3\n"
                                         "Ctrl <Key>s, Ctrl <Key>w:Save File:callAccel:m.popup_fileMenu.fileMenu.save_current\n"
                                         "Shift <Key>F9:Undo:callAccel:m.editMenu.undo\n"
                                         "Ctrl <Key>F9:Undo:insertString(u)\n[END]\n"
                                         "[MODE]\nLabel=second\nCounter=2\n"
                                         "Ctrl <Key>u:Save File:callAccel:m.fileMenu.save_current\n"
                                         "~Ctrl ~Alt ~Meta <Key>:Insert:insertString()\n[END]\n");
  static BeditorKeyBindings set;
  ASSERT_EQ(0, BeditorReadKeyBindingFile(path.c_str(), &set));
  BeditorUseKeyBindings(&set);
  Widget form = XmCreateRowColumn(shell, (char *)"form", nullptr, 0);
  XtManageChild(form);
  Widget bar = XmCreateMenuBar(form, (char *)"menuBar", nullptr, 0);
  XtManageChild(bar);
  Widget menu = XmCreatePulldownMenu(bar, (char *)"fileMenu", nullptr, 0);
  XtVaCreateManagedWidget("File", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, menu, NULL);
  Widget save = XmCreatePushButton(menu, (char *)"save_current", nullptr, 0);
  // This button lies in fileMenu although its entry's path names editMenu; Shift+F9 is expected to
  // reach it all the same.
  Widget undo = XmCreatePushButton(menu, (char *)"undo", nullptr, 0);
  XtManageChild(save);
  XtManageChild(undo);
  Activated saves, undos;
  XtAddCallback(save, XmNactivateCallback, countActivation, &saves);
  XtAddCallback(undo, XmNactivateCallback, countActivation, &undos);
  w = Make(form);
  Load(w, "text\n");
  BeditorSetKeybinding(w);
  BeditorSetAccelerator(save, "Save File", &w, 1);
  BeditorSetAccelerator(undo, "Undo", &w, 1);
  // A description that no entry has must leave the button as it was; the check of its accelerator
  // text below would show a change.
  BeditorSetAccelerator(undo, "No such entry", &w, 1);
  // Motif hands out a copy of the label string, and the conversion allocates the plain text, so
  // both are freed here. A missing or unreadable label gives an empty result.
  auto accelText = [](Widget b) {
    XmString xs = nullptr;
    XtVaGetValues(b, XmNacceleratorText, &xs, NULL);
    char *t = nullptr;
    std::string out = xs && XmStringGetLtoR(xs, XmFONTLIST_DEFAULT_TAG, &t) && t ? t : "";
    XtFree(t);
    XmStringFree(xs);
    return out;
  };
  EXPECT_EQ("Ctrl-s, Ctrl-w", accelText(save));
  // An editing entry of the same description is no accelerator.
  EXPECT_EQ("Shift-F9", accelText(undo));
  Focus();
  // A key field of two keys is a sequence of them.
  Type("s", "Control_L");
  // Control+s is just the first half of the sequence, so nothing is called until Control+w
  // follows.
  EXPECT_EQ(0, saves.count);
  Type("w", "Control_L");
  // Control+u carries the same description but stands in the second mode, so it must not call the
  // button: the count after all three keys is 1.
  Type("u", "Control_L");
  EXPECT_EQ(1, saves.count);
  EXPECT_EQ((XtPointer)w, saves.data);
  Type("F9", "Shift_L");
  EXPECT_EQ(1, undos.count);
  // Control+F9 belongs to the first mode's editing entry, while the second mode is current. It
  // neither calls the button nor inserts its "u", as the unchanged text at the end confirms.
  Type("F9", "Control_L");
  EXPECT_EQ(1, undos.count);
  // callAccel takes exactly one argument.
  XtOverrideTranslations(w, XtParseTranslationTable("#override Ctrl<Key>F10: callAccel()\n"
                                                    "Ctrl<Key>F11: callAccel(*undo, *undo)\n"
                                                    "Ctrl<Key>F12: callAccel(*undo)\n"));
  Type("F10", "Control_L");
  Type("F11", "Control_L");
  // No argument and two arguments are both ignored, so the count stays at 1 until F12 gives
  // exactly one.
  EXPECT_EQ(1, undos.count);
  Type("F12", "Control_L");
  EXPECT_EQ(2, undos.count);
  // None of the accelerator keys may leave a character in the text, whether or not it called a
  // button.
  EXPECT_EQ("text", LineText(1));
  BeditorUseKeyBindings(BeditorBuiltinKeyBindings());
}

} // namespace
