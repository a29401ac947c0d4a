// Include dependencies of the C family and Fortran, driven as the project
// database drives them: records, MakeDep, then CollectDeps on the group.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "depend.h"
#include "doc_test_support.h"

namespace {

// A scratch directory for one test, removed with all its contents when the object goes out of
// scope. Paths built with operator/ are plain strings into it, so the Tree must outlive the calls
// that read those files.
struct Tree {
  std::string root;
  Tree()
  {
    std::string t = std::string(TARVEL_TEST_BINARY_DIR) + "/deps-XXXXXX";
    // mkdtemp overwrites the X characters in place, which is why it gets the writable buffer of t;
    // root then takes a copy before t is gone.
    root = mkdtemp(t.data());
  }
  ~Tree()
  {
    std::string cmd = "rm -rf '" + root + "'";
    if (system(cmd.c_str()) != 0)
      perror("rm");
  }
  std::string operator/(const std::string &name) const { return root + "/" + name; }
  void write(const std::string &name, const std::string &text) const
  {
    std::string path = *this / name;
    // Cuts at the last slash: "src/x.c" gives root/src, and a bare "x.c" gives root itself, which
    // mkdir -p accepts although it exists.
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    if (system(cmd.c_str()) != 0)
      perror("mkdir");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read at once.
    std::ofstream(path) << text;
  }
};

DepRecord *newRecord(const char *path)
{
  // Zeroed memory gives empty lists and a null next; the path is a heap copy because freeList
  // releases it with free.
  DepRecord *r = static_cast<DepRecord *>(calloc(1, sizeof(DepRecord)));
  r->path = strdup(path);
  return r;
}

// Plays the project database for CollectDeps: the callback makes a record for a path and runs make
// on it before returning, so the record comes back with its own includes already listed.
struct Group {
  DepMakeProc make;
  std::vector<DepRecord *> made; // records the callback handed out
  static DepRecord *callback(const char *path, void *self)
  {
    Group *g = static_cast<Group *>(self);
    DepRecord *r = newRecord(path);
    g->make(r);
    g->made.push_back(r);
    return r;
  }
};

// Frees a chain of records with both name lists of each. The resolved pointers are not followed,
// since they refer to other records.
void freeList(DepRecord *r)
{
  while (r) {
    DepRecord *next = r->next;
    for (DepName *lists[] = {r->names, r->provided}; DepName *n : lists)
      while (n) {
        DepName *m = n->next;
        free(n);
        n = m;
      }
    free(r->path);
    free(r);
    r = next;
  }
}

std::vector<std::string> names(const DepName *n)
{
  std::vector<std::string> out;
  for (; n; n = n->next)
    out.push_back(n->name);
  return out;
}

// name -> resolved path ("" when unresolved)
std::map<std::string, std::string> resolution(const DepRecord *r)
{
  std::map<std::string, std::string> out;
  for (const DepName *n = r->names; n; n = n->next)
    out[n->name] = n->resolved ? n->resolved->path : "";
  return out;
}

} // namespace

TEST(LangsMakeDep, CanonicalPaths)
{
  // "/a//b/./c/../d" loses the empty and "." parts, ".." removes c, and "/a/b/d" is left. A ".."
  // at the root stays at the root; a path without a leading slash gives null.
  struct Row {
    const char *in;
    const char *out;
  } rows[] = {{"/a//b/./c/../d", "/a/b/d"}, {"/..", "/"}, {"/", "/"}, {"/a/../../b", "/b"}, {"/x/y/", "/x/y"}};
  for (auto &r : rows)
    EXPECT_STREQ(modules_canonical_path(r.in), r.out) << r.in;
  EXPECT_EQ(modules_canonical_path("a/b"), nullptr);
  EXPECT_EQ(modules_canonical_path(nullptr), nullptr);
  EXPECT_EQ(CheckKeywordCaseless("include 'x'", "INCLUDE"), 1);
  EXPECT_EQ(CheckKeywordCaseless("inclu", "INCLUDE"), 0);
}

TEST(LangsMakeDep, CIncludeLinesAreRead)
{
  Tree t;
  t.write("x.c", "#include \"a.h\"\n#  include <sys/b.h>\n#include MACRO_H\n#includ \"no.h\"\n"
                 "#include\"tight.h\"\n  #include \"indented.h\"\n#include \"a.h\"\n");
  DepRecord *r = newRecord((t / "x.c").c_str());
  EXPECT_EQ(MakeDep_c(r), 0);
  EXPECT_EQ(r->status, 1);
  EXPECT_NE(r->inode, 0u);
  // Names stand in reverse order of first sight, and the second a.h adds nothing. tight.h is left
  // out for want of a blank after include, indented.h because its # is not in the first column.
  EXPECT_EQ(names(r->names), (std::vector<std::string>{"MACRO_H", "sys/b.h", "a.h"}));
  DepRecord *missing = newRecord((t / "none.c").c_str());
  EXPECT_EQ(MakeDep_c(missing), 1);
  EXPECT_EQ(missing->status, 3);
  freeList(r);
  freeList(missing);
}

TEST(LangsMakeDep, CCollectResolvesBesideThenIncludeDirsAndSharesInodes)
{
  Tree t;
  t.write("src/x.c", "#include \"a.h\"\n#include \"c.h\"\n#include <stdio.h>\n");
  t.write("src/y.c", "#include \"a.h\"\n#include \"b.h\"\n");
  t.write("src/a.h", "#include \"b.h\"\n");   // beside the includers
  t.write("inc/a.h", "wrong one\n");
  t.write("inc/b.h", "#include \"a.h\"\n");   // a loop back to src/a.h? no: inc/a.h
  t.write("other/c.h", "#include \"link.h\"\n#include \"b.h\"\n");
  ASSERT_EQ(symlink((t / "inc/b.h").c_str(), (t / "other/link.h").c_str()), 0);
  DepRecord *x = newRecord((t / "src/x.c").c_str());
  DepRecord *y = newRecord((t / "src/y.c").c_str());
  // CollectDeps gets only the head x and reaches y through next, so the two are linked and both
  // read before the call.
  x->next = y;
  MakeDep_c(x);
  MakeDep_c(y);
  Group g{MakeDep_c, {}};
  // The relative ../inc counts from the project directory src, and -I may be followed by a blank.
  // None of these directories yields stdio.h, which stays unresolved.
  std::string options = "-I- -I../inc -I " + t / "other" + " -I/usr/include/X11 -I/usr/local/include";
  std::string project = t / "src";
  EXPECT_EQ(CollectDeps_c(x, options.c_str(), project.c_str(), Group::callback, &g), 0);
  auto rx = resolution(x);
  EXPECT_EQ(rx["a.h"], t / "src/a.h");
  EXPECT_EQ(rx["c.h"], t / "other/c.h");
  EXPECT_EQ(rx["stdio.h"], "");
  EXPECT_EQ(resolution(y)["a.h"], t / "src/a.h");
  // b.h is read once, whichever includer met it first; the link names it too.
  int bRecords = 0;
  const DepRecord *b = nullptr;
  for (DepRecord *r : g.made)
    if (std::string(r->path).find("/b.h") != std::string::npos) {
      bRecords++;
      b = r;
    }
  EXPECT_EQ(bRecords, 1);
  for (DepRecord *r : g.made)
    if (std::string(r->path) == t / "other/c.h") {
      EXPECT_EQ(resolution(r)["link.h"], b->path);
      EXPECT_EQ(resolution(r)["b.h"], b->path);
    }
  // Quoted names are looked up beside the file that holds them: b.h lies in inc, so its a.h is
  // inc/a.h, while x.c and y.c get src/a.h.
  EXPECT_EQ(resolution(b)["a.h"], t / "inc/a.h");
  freeList(x);
}

TEST(LangsMakeDep, FortranModulesAndIncludes)
{
  Tree t;
  t.write("main.f90", "program p\n  use mymod ! uses\n  include 'c.inc'\n  ! use notthis\nend\n");
  t.write("lib/m.f90", "MODULE MyMod\nend module\n");
  t.write("lib/c.inc", "integer x\n");
  DepRecord *main = newRecord((t / "main.f90").c_str());
  DepRecord *mod = newRecord((t / "lib/m.f90").c_str());
  main->next = mod;
  EXPECT_EQ(MakeDep_f(main), 0);
  EXPECT_EQ(MakeDep_f(mod), 0);
  // Module names are folded to upper case, so "use mymod" meets "MODULE MyMod". The use inside the
  // comment is not listed.
  EXPECT_EQ(names(main->names), (std::vector<std::string>{"c.inc", "MYMOD"}));
  EXPECT_EQ(main->names->next->module, 1);
  EXPECT_EQ(names(mod->provided), (std::vector<std::string>{"m.f90", "MYMOD"}));
  Group g{MakeDep_f, {}};
  std::string options = "-I" + t / "lib";
  EXPECT_EQ(CollectDeps_f(main, options.c_str(), t.root.c_str(), Group::callback, &g), 0);
  auto r = resolution(main);
  // The module is found through what the linked record provides, as its file name m.f90 says
  // nothing of MYMOD.
  EXPECT_EQ(r["MYMOD"], t / "lib/m.f90");
  EXPECT_EQ(r["c.inc"], t / "lib/c.inc");
  freeList(main);
}

TEST(LangsMakeDep, TableCarriesTheServiceForTheCFamilyAndFortranOnly)
{
  const char *c[] = {"C", "C-like", "C++", "lex", "objc", "proc", "asm86"};
  const char *f[] = {"fortran", "fortran95"};
  // The whole C family must share one service object, so each pointer is compared with the first
  // one found.
  const DependencyService *first = nullptr;
  for (const char *key : c) {
    auto *s = reinterpret_cast<const DependencyService *>(FindParserService(Language(key), ServiceDependencies));
    ASSERT_NE(s, nullptr) << key;
    if (!first)
      first = s;
    EXPECT_EQ(s, first) << key;
  }
  for (const char *key : f) {
    auto *s = reinterpret_cast<const DependencyService *>(FindParserService(Language(key), ServiceDependencies));
    ASSERT_NE(s, nullptr) << key;
    EXPECT_NE(s->makeDep, first->makeDep);
  }
  for (const char *key : {"java", "python", "sgml"})
    EXPECT_EQ(FindParserService(Language(key), ServiceDependencies), nullptr) << key;
}
