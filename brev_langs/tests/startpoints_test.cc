// The exported table as its two users find it.
#include "doc_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>

namespace {

// Checks the language plug-in through what it exports: a null-terminated table of parser
// descriptions and a function that maps record types to icons. The first tests walk the table,
// look descriptions up by key and examine Python's in detail, using the support code's loaders.
// Another reads the loaded plug-in's dynamic section to see which libraries it asks for. The icon
// test opens the plug-in itself and parses each distinct image.
TEST(LangsStartPoints, HoldsThe35DescriptionsInMenuOrder)
{
  const ParserDescription *const *t = LoadStartPoints();
  ASSERT_NE(t, nullptr);
  static const char *const keys[] = {
    "C", "C-like", "C++", "lex", "objc", "proc", "asm86", "java", "ada", "fortran", "fortran95",
    "modula", "pascal", "perl", "python", "tcltk", "pl", "html", "js", "asp", "sgml", "tex",
    "idl", "caml", "pro", "rexx", "csh", "sh", "rebol", "ruby", "eruby", "plsql",
    "informix4gl", "makefile", "conf"};
  int n = 0;
  while (t[n])
    n++;
  ASSERT_EQ(n, 35);
  for (int i = 0; i < n; i++) {
    EXPECT_STREQ(t[i]->key, keys[i]);
    EXPECT_EQ(t[i]->features->contextOutlining, 1) << keys[i];
  }
  EXPECT_STREQ(t[1]->title, "C (Smart indentation)");
  EXPECT_EQ(t[1]->features->autoIndent, 0);
  EXPECT_STREQ(t[33]->title, "Makefile");
}

// The plug-in needs the C library alone: a program that lists functions
// with it and is built without the shared C++ library then maps and
// relocates nothing else.
TEST(LangsStartPoints, ThePluginNeedsTheCLibraryAlone)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the checks of a sanitizer build call the C++ library's type records";
#endif
  void *plugin = LoadLanguagePlugin();
  ASSERT_NE(plugin, nullptr);
  struct link_map *map = nullptr;
  ASSERT_EQ(dlinfo(plugin, RTLD_DI_LINKMAP, &map), 0);
  const char *names = nullptr;
  // Two passes are needed because a DT_NEEDED entry holds an offset into the string table, and
  // that table's address may come later in the section. The address is used as it stands, which
  // relies on the loader having relocated it.
  for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; d++)
    if (d->d_tag == DT_STRTAB)
      names = (const char *)d->d_un.d_ptr;
  ASSERT_NE(names, nullptr);
  std::set<std::string> needed;
  for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; d++)
    if (d->d_tag == DT_NEEDED)
      needed.insert(names + d->d_un.d_val);
  // Comparing whole sets makes an additional library fail as well as a missing C library.
  EXPECT_EQ(needed, std::set<std::string>{"libc.so.6"});
}

// Letter case counts ("c" does not find "C"), a prefix is not enough, and a null key gives null.
// The last check shows that a description may lack a service: sgml has no function types.
TEST(LangsStartPoints, LookupIsExactByKey)
{
  const ParserDescription *const *t = LoadStartPoints();
  EXPECT_EQ(FindParserDescription(t, "c"), nullptr);
  EXPECT_EQ(FindParserDescription(t, "C-like"), t[1]);
  EXPECT_EQ(FindParserDescription(t, "pytho"), nullptr);
  EXPECT_EQ(FindParserDescription(t, nullptr), nullptr);
  EXPECT_EQ(FindParserService(FindParserDescription(t, "sgml"), ServiceFunctionTypes), nullptr);
}

TEST(LangsStartPoints, PythonDescription)
{
  const ParserDescription *py = Language("python");
  ASSERT_NE(py, nullptr);
  EXPECT_STREQ(py->title, "Python");
  EXPECT_EQ(py->features->smartIndent, 0);
  EXPECT_EQ(py->features->autoIndent, 0);
  // The casts to void * let procedures of different types share one list.
  for (auto proc : {(void *)py->initParserProc, (void *)py->destroyParserProc,
                    (void *)py->lineInfoProc, (void *)py->freeStateProc,
                    (void *)py->compareStateProc, (void *)py->reservedProc,
                    (void *)py->funcListNavigateProc, (void *)py->outliningProc,
                    (void *)py->switchParserProc})
    EXPECT_NE(proc, nullptr);
  auto *types = reinterpret_cast<const ServiceFunctionTypesRec *>(
    FindParserService(py, ServiceFunctionTypes));
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count, 2);
  EXPECT_EQ(types->names[0].type, 1);
  EXPECT_STREQ(types->names[0].name, "Function");
  EXPECT_STREQ(types->names[1].name, "Class");
  auto *tab = reinterpret_cast<const ServiceTabSettingRec *>(FindParserService(py, ServiceTabSetting));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->tab, 8);
}

} // namespace

namespace {

// The symbol look-up yields a bare address, so this layout is the test's own statement of the
// record and has to match the plug-in's.
struct FunctionTypeIcon {
  const char *const *xpm;
  long word;
};

// Every icon is a well-formed 10 x 10 XPM with a transparent colour, and
// the bits share icons as the table says.
TEST(LangsIcons, ImagesAndSharing)
{
  void *h = dlopen((std::string(getenv("TARVEL") ? getenv("TARVEL") : TARVEL_TEST_ROOT) +
                    "/brev_langs.so").c_str(), RTLD_NOW);
  ASSERT_NE(h, nullptr);
  auto get = reinterpret_cast<FunctionTypeIcon *(*)(int)>(dlsym(h, "GetIconByType"));
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get(4), get(512));
  EXPECT_EQ(get(8), get(16));
  EXPECT_EQ(get(128), get(1024));
  EXPECT_EQ(get(3), get(16384));
  EXPECT_EQ(get(1), get(3));
  EXPECT_NE(get(2048), get(1));
  std::set<FunctionTypeIcon *> all;
  // The 15 single bits from 1 to 16384 give 11 icons, because four pairs share one: 4 with 512, 8
  // with 16, 128 with 1024 and 1 with 16384.
  for (int bit = 1; bit <= 16384; bit <<= 1)
    all.insert(get(bit));
  EXPECT_EQ(all.size(), 11u);
  for (FunctionTypeIcon *icon : all) {
    int w = 0, ht = 0, colours = 0, cpp = 0;
    ASSERT_EQ(sscanf(icon->xpm[0], "%d %d %d %d", &w, &ht, &colours, &cpp), 4);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(ht, 10);
    EXPECT_EQ(cpp, 1);
    std::string defined;
    bool transparent = false;
    // String 0 is the header, strings 1 to colours define one colour each, and the pixel rows
    // follow from 1 + colours. With one character per pixel, the first character of a definition
    // is the pixel's key.
    for (int i = 1; i <= colours; i++) {
      defined += icon->xpm[i][0];
      transparent |= std::string(icon->xpm[i]).find("None") != std::string::npos;
    }
    EXPECT_TRUE(transparent);
    for (int r = 0; r < ht; r++) {
      std::string row = icon->xpm[1 + colours + r];
      EXPECT_EQ(row.size(), 10u) << icon->xpm[0] << " row " << r;
      for (char c : row)
        EXPECT_NE(defined.find(c), std::string::npos) << "undefined pixel " << c;
    }
    EXPECT_EQ(icon->word, 0);
  }
}

} // namespace
