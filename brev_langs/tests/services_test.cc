// The shared services as the editor host reaches them through the
// descriptions: symbol completion, comment styles and prototype search.
#include "lang_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives null when the language lists no completion service. The cast holds only because the kind
// asked for is ServiceCompletion, whose record has the generic service entry at its start.
CompleteSymbolProc completion(const char *key)
{
  auto *s = reinterpret_cast<const ServiceCompletionRec *>(
    FindParserService(Language(key), ServiceCompletion));
  return s ? s->complete : nullptr;
}

// Runs a whole completion: start at the end of `line`, scan `text`, finish
// with `finish`; the candidates, or {"<no start>"} when start refused.
std::vector<std::string> complete(const char *key, const std::string &file, const char *options,
                                  const std::string &line, const std::string &text, int finish = 0)
{
  // One procedure does all three steps and tells them apart by which arguments are null. The file
  // name and the options are passed at the start only, so the module has to remember them until
  // the finish, and two completions must not be interleaved.
  CompleteSymbolProc proc = completion(key);
  EXPECT_NE(proc, nullptr) << key;
  if (!proc)
    return {};
  int prefix = -1;
  if (!proc(file.c_str(), options, line.data(), (int)line.size(), &prefix))
    return {"<no start>"};
  proc(nullptr, nullptr, text.data(), (int)text.size(), nullptr);
  // The finish value travels in the argument that holds the text length in the scanning call. With
  // 0 the words of included files are among the candidates, with 1 they are not.
  char **words = (char **)proc(nullptr, nullptr, nullptr, finish, nullptr);
  std::vector<std::string> out;
  // The result is an array closed by a null pointer. The caller owns the words and the array, so
  // each word is copied and freed before the array goes. A null result gives an empty list.
  for (char **w = words; w && *w; w++) {
    out.push_back(*w);
    free(*w);
  }
  free(words);
  return out;
}

// A folder of its own for each instance. The destructor removes it with its contents, so a test
// that returns early leaves no files behind.
struct TempTree {
  fs::path root;
  TempTree()
  {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/brev_services_XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~TempTree() { fs::remove_all(root); }
  std::string write(const std::string &rel, const std::string &text)
  {
    fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // completion looks for the file.
    std::ofstream(p) << text;
    return p.string();
  }
};

using Words = std::vector<std::string>;

// The kinds are compared as a sequence, not as a set: python has 2, 3, 4, 6 but makefile 4, 3, 2,
// 6. Rows that contain kind 6 have a comments count above 0, and the others have 0, so the two
// columns must be changed together.
TEST(ServiceLists, EveryDescriptionListsItsServicesInOrder)
{
  struct Row {
    const char *key;
    const char *features; // contextOutlining, smartIndent, autoIndent
    std::vector<int> kinds;
    int comments;         // comment styles, 0 for none
  } rows[] = {
    {"C", "111", {4, 6, 7, 8}, 1},        {"C-like", "110", {4, 6, 7, 8}, 1},
    {"C++", "111", {2, 4, 6, 7, 8}, 2},   {"lex", "111", {4, 6, 7, 8}, 1},
    {"objc", "111", {2, 4, 8}, 0},        {"proc", "111", {2, 4, 6, 7, 8}, 2},
    {"asm86", "111", {4, 8}, 0},          {"java", "111", {2, 4}, 0},
    {"ada", "111", {2, 4, 6, 7}, 1},      {"fortran", "100", {2, 4, 8}, 0},
    {"fortran95", "111", {2, 4, 8}, 0},   {"modula", "111", {2}, 0},
    {"pascal", "111", {2, 4}, 0},         {"perl", "111", {2, 4, 6, 7}, 1},
    {"python", "100", {2, 3, 4, 6}, 1},   {"tcltk", "111", {2, 4}, 0},
    {"pl", "111", {2, 4}, 0},             {"html", "111", {2, 4, 6, 7}, 4},
    {"js", "111", {4}, 0},                {"asp", "100", {4, 6}, 2},
    {"sgml", "100", {}, 0},               {"tex", "100", {6, 4}, 1},
    {"idl", "111", {2, 4}, 0},            {"caml", "100", {2, 4}, 0},
    {"pro", "111", {2, 4}, 0},            {"rexx", "111", {2, 4}, 0},
    {"csh", "111", {4, 6}, 1},            {"sh", "111", {4, 6}, 1},
    {"rebol", "111", {2, 4}, 0},          {"ruby", "111", {2, 4}, 0},
    {"eruby", "111", {2, 4}, 0},          {"plsql", "111", {2, 4}, 0},
    {"informix4gl", "100", {4}, 0},       {"makefile", "100", {4, 3, 2, 6}, 1},
    {"conf", "100", {4}, 0},
  };
  for (const Row &r : rows) {
    const ParserDescription *d = Language(r.key);
    ASSERT_NE(d, nullptr) << r.key;
    const ParserFeatures *f = d->features;
    // The three flags are joined as digits, so they have to be exactly 0 or 1 to match a string
    // such as "110".
    EXPECT_EQ(std::to_string(f->contextOutlining) + std::to_string(f->smartIndent) +
                std::to_string(f->autoIndent),
              r.features)
      << r.key;
    std::vector<int> kinds;
    for (const ParserService *s = f->services; s; s = s->next)
      kinds.push_back(s->kind);
    // every list ends in the packing of line states, which all modules share
    ASSERT_FALSE(kinds.empty()) << r.key;
    EXPECT_EQ(kinds.back(), ServiceStatePacking) << r.key;
    // The rows leave the shared last entry out, which is why sgml has an empty list here although
    // its module lists one service.
    kinds.pop_back();
    EXPECT_EQ(kinds, r.kinds) << r.key;
    auto *c = reinterpret_cast<const ServiceCommentsRec *>(FindParserService(d, ServiceComments));
    EXPECT_EQ(c ? c->count : 0, r.comments) << r.key;
  }
  // "C" and "C-like" share one list; the completion procedure of the C family is one
  EXPECT_EQ(Language("C")->features->services, Language("C-like")->features->services);
  EXPECT_EQ(completion("C"), completion("objc"));
  EXPECT_EQ(completion("asm86"), completion("lex"));
  EXPECT_NE(completion("C"), completion("java"));
}

TEST(SymbolCompletion, DocumentWords)
{
  // The prefix is the word that ends the line, "pri". The word equal to it is not offered, "Print"
  // differs in case, and "_pri" is a word that starts with the underscore. In "9pritty" the digit
  // is passed over, which leaves "pritty".
  EXPECT_EQ(complete("java", "/x.java", nullptr, "  pri", "print printf pri Print 9pritty _pri x"),
            (Words{"print", "printf", "pritty"}));
  // A line that is empty or ends in a blank has no word to complete, so the start is refused. "zz"
  // is accepted but matches nothing, which gives an empty list instead.
  EXPECT_EQ(complete("java", "/x.java", nullptr, "pri ", "print"), (Words{"<no start>"}));
  EXPECT_EQ(complete("java", "/x.java", nullptr, "", "print"), (Words{"<no start>"}));
  EXPECT_EQ(complete("java", "/x.java", nullptr, "zz", "print"), (Words{}));
  // long words and bytes above 127 hash without overflow
  std::string big = "pr" + std::string(5000, 'x') + " pr\xe9t\xff prq";
  // Only the number of candidates is checked here, not the words themselves.
  EXPECT_EQ(complete("C", "/x.c", nullptr, "pr", big).size(), 2u);
  // HTML words start with a letter and take bytes above 127
  EXPECT_EQ(complete("html", "/x.php", nullptr, "ca", "$caf\xc3\xa9 _cab cat"),
            (Words{"cab", "caf\xc3\xa9", "cat"}));
}

TEST(SymbolCompletion, IncludedAndImportedFiles)
{
  TempTree t;
  t.write("inc/a.h", "#include \"b.h\"\nint alpha_from_a;\n");
  t.write("inc/b.h", "int alpha_from_b;\n");
  // The options around the folder, "-I-" among them, must not keep it from being found.
  std::string opts = "-O2 -I" + (t.root / "inc").string() + " -I- -Wall";
  std::string doc = "#include \"a.h\"\nint alpha_here;\n";
  // main.c is never written: its text is passed in memory, and the name only tells where the
  // document would be.
  std::string file = (t.root / "main.c").string();
  // alpha_from_b shows that includes are followed from file to file, since only a.h names b.h. The
  // candidates come back sorted, whichever file they are from.
  EXPECT_EQ(complete("C", file, opts.c_str(), "alp", doc, 0),
            (Words{"alpha_from_a", "alpha_from_b", "alpha_here"}));
  EXPECT_EQ(complete("C", file, opts.c_str(), "alp", doc, 1), (Words{"alpha_here"}));
  // without -I the include is not found (the including file's folder is not searched)
  EXPECT_EQ(complete("C++", file, nullptr, "alp", doc, 0), (Words{"alpha_here"}));

  // Ada: the unit name as given, then krunched, under -I and ADA_INCLUDE_PATH
  t.write("ada/a-textio.ads", "procedure Put_Line;\n");
  t.write("ada2/my_unit.ads", "procedure Put_Other;\n");
  std::string adaOpts = "-I" + (t.root / "ada").string();
  // The first folder of the path does not exist, and the search has to go on to the second.
  // My_Unit is found there as my_unit.ads, in lower case.
  setenv("ADA_INCLUDE_PATH", (t.root / "nowhere").string().append(":").append((t.root / "ada2").string()).c_str(), 1);
  EXPECT_EQ(complete("ada", (t.root / "m.adb").string(), adaOpts.c_str(), "Put",
                     "with Ada.Text_IO, My_Unit; -- with Put_Comment;\nPut_Mine;\n"),
            (Words{"Put_Line", "Put_Mine", "Put_Other"}));
  // The environment belongs to the whole process, so the variable is removed before other
  // completions run.
  unsetenv("ADA_INCLUDE_PATH");

  // Python: import names tried in -I folders and PYTHONPATH
  t.write("py/helpers.py", "def hel_one(): pass\n");
  setenv("PYTHONPATH", (t.root / "py").string().c_str(), 1);
  // "helpers" is a candidate as a word of the document itself, next to the name found inside the
  // module. Words in the comment are not taken.
  EXPECT_EQ(complete("python", (t.root / "m.py").string(), nullptr, "hel",
                     "import os, helpers  # hel_comment\nhel_two = 1\n"),
            (Words{"hel_one", "hel_two", "helpers"}));
  unsetenv("PYTHONPATH");

  // Perl: "use A::B" is A/B.pm under -I and PERL5LIB, not PYTHONPATH
  t.write("pl/Foo/Bar.pm", "sub baz_from_pm {}\n");
  setenv("PYTHONPATH", (t.root / "pl").string().c_str(), 1);
  EXPECT_EQ(complete("perl", (t.root / "m.pl").string(), nullptr, "baz", "use Foo::Bar;\nbaz_here();\n"),
            (Words{"baz_here"}));
  unsetenv("PYTHONPATH");
  setenv("PERL5LIB", (t.root / "pl").string().c_str(), 1);
  // The call is the same as the one before, and only the variable has changed, so baz_from_pm can
  // come from PERL5LIB alone.
  EXPECT_EQ(complete("perl", (t.root / "m.pl").string(), nullptr, "baz", "use Foo::Bar;\nbaz_here();\n"),
            (Words{"baz_from_pm", "baz_here"}));
  unsetenv("PERL5LIB");

  // HTML+PHP: require and include relative to the including file
  t.write("web/lib/part.php", "<?php function fmt_part() {} include 'more.php'; ?>\n");
  // part.php names this file without a folder, so it is found only if the include is resolved
  // against web/lib and not against the folder of index.php.
  t.write("web/lib/more.php", "<?php function fmt_more() {} ?>\n");
  EXPECT_EQ(complete("html", (t.root / "web/index.php").string(), nullptr, "fmt",
                     "<?php require(\"lib/part.php\"); fmt_here(); // fmt_comment\n"),
            (Words{"fmt_here", "fmt_more", "fmt_part"}));
}

TEST(SymbolCompletion, KrunchedAdaFileNames)
{
  // reached through the Ada completion: each unit is found only under its
  // krunched file name
  struct {
    // The file names have at most eight characters. Very_Long_Unit_Name keeps two letters of each
    // of its four words, ve, lo, un and na. A.B takes a tilde where the children of Ada take a
    // hyphen.
    const char *unit, *file;
  } cases[] = {{"Ada.Text_IO", "a-textio"},
               {"Ada.Wide_Text_IO.Editing", "a-wtedit"},
               {"Ada.Strings.Unbounded", "a-strunb"},
               {"Ada.Tags", "a-tags"},
               {"GNAT.OS_Lib", "g-oslib"},
               {"A.B", "a~b"},
               {"Short", "short"},
               {"Very_Long_Unit_Name", "velounna"}};
  for (const auto &c : cases) {
    // A new tree for each case keeps a file of an earlier case from answering for this one.
    TempTree t;
    t.write(std::string("lib/") + c.file + ".ads", "procedure Zed_Found;\n");
    std::string opts = "-I" + (t.root / "lib").string();
    EXPECT_EQ(complete("ada", (t.root / "m.adb").string(), opts.c_str(), "Zed",
                       std::string("with ") + c.unit + ";\n"),
              (Words{"Zed_Found"}))
      << c.unit << " -> " << c.file;
  }
}

// Null when the language has no comment service, as for objc. The procedures in the record take
// the record itself as their first argument.
const ServiceCommentsRec *comments(const char *key)
{
  return reinterpret_cast<const ServiceCommentsRec *>(FindParserService(Language(key), ServiceComments));
}

TEST(CommentService, StylesAndUncommenting)
{
  const ServiceCommentsRec *cxx = comments("C++");
  ASSERT_NE(cxx, nullptr);
  EXPECT_EQ(cxx, comments("proc"));
  EXPECT_EQ(comments("C"), comments("C-like"));
  EXPECT_EQ(comments("objc"), nullptr);
  EXPECT_STREQ(cxx->getCommentName(cxx, 0), "Comment by // ...");
  // close starts as a non-null value so that the check below proves that the line style sets it to
  // null.
  const char *open = nullptr, *close = "x";
  EXPECT_EQ(cxx->commentLine(cxx, 0, &open, &close), 1);
  EXPECT_STREQ(open, "// ");
  EXPECT_EQ(close, nullptr);
  // The result is 1 for a style with an opener only and 2 for a pair. unCommentLine reports the
  // same numbers as the type.
  EXPECT_EQ(cxx->commentLine(cxx, 1, &open, &close), 2);
  EXPECT_STREQ(close, "*/");

  struct Case {
    const char *key, *text;
    int where, bytes, type;
  } cases[] = {
    {"C++", "   // x", 0, 6, 1},   {"C++", "/* x */  ", 1, 4, 2}, {"C++", "x", 0, 0, -1},
    {"C++", "x", 1, 0, -1},        {"C++", "/", 0, 0, -1},        {"C++", "// x", 2, 0, -1},
    {"html", "<!-- a -->", 1, 3, 2}, {"html", "# a", 0, 2, 1},     {"html", "\t/* a", 0, 3, 2},
    {"asp", "rem x", 0, 4, 1},     {"tex", "% x", 0, 2, 1},       {"python", "  # x", 0, 4, 1},
    {"ada", "-- x", 0, 3, 1},      {"C", "/* x */", 0, 2, 2},
  };
  for (const Case &c : cases) {
    const ServiceCommentsRec *s = comments(c.key);
    ASSERT_NE(s, nullptr) << c.key;
    // Reset for each case, because -1 is also the type expected when nothing is found.
    int type = -1;
    EXPECT_EQ(s->unCommentLine(s, 0, c.text, (int)strlen(c.text), c.where, &type), c.bytes)
      << c.key << " \"" << c.text << "\" at " << c.where;
    EXPECT_EQ(type, c.type) << c.key << " \"" << c.text << "\"";
  }
}

TEST(PrototypeService, CodesOfTheSearch)
{
  // The const is cast away because the procedures take a record they may change. Languages that
  // share a record, as C and lex do, get the same pointer.
  auto service = [](const char *key) {
    return const_cast<ServicePrototypesRec *>(
      reinterpret_cast<const ServicePrototypesRec *>(FindParserService(Language(key), ServicePrototypes)));
  };
  ServicePrototypesRec *c = service("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(service("lex"), c);
  struct Tok {
    int cls;
    const char *text;
  };
  // Feeds the tokens one by one, as the parenthesis depth carries over from call to call, and
  // splits each result into its code and its offset.
  auto run = [](ServicePrototypesRec *s, std::vector<Tok> toks) {
    std::vector<std::pair<int, int>> out;
    for (const Tok &t : toks) {
      int r = s->buildProto(s, t.cls, t.text, (int)strlen(t.text));
      out.push_back({PROTO_CODE(r), (int)PROTO_OFFSET(r)});
    }
    return out;
  };
  using Codes = std::vector<std::pair<int, int>>;
  EXPECT_EQ(c->searchStart(c, 10, "int", 3), 1);
  EXPECT_EQ(c->searchStart(c, 2, "return", 6), 0);
  EXPECT_EQ(c->searchStart(c, 4, "\"s\"", 3), 0);
  // The two calls before this one were refused, so the search is started again before tokens are
  // fed.
  EXPECT_EQ(c->searchStart(c, 10, "int", 3), 1);
  // Code 1 asks for more, 2 marks the comment and 0 ends the prototype at the parenthesis that
  // closes the first one.
  EXPECT_EQ(run(c, {{10, "int"}, {0, "f"}, {11, "("}, {10, "int"}, {0, "x"}, {1, "/* c */"}, {11, ")"}}),
            (Codes{{1, 0}, {1, 0}, {1, 1}, {1, 0}, {1, 0}, {2, 0}, {0, 0}}));
  c->searchStart(c, 0, "x", 1);
  EXPECT_EQ(run(c, {{3, "{"}}), (Codes{{3, 0}}));
  c->searchStart(c, 0, "x", 1);
  // "((" is taken whole, offset 2, and raises the depth to two. In "))" the second parenthesis
  // brings it back to zero, so the offset is its index, 1.
  EXPECT_EQ(run(c, {{11, "(("}, {11, "))"}, {2, "return"}}), (Codes{{1, 2}, {0, 1}, {0, 0}}));

  ServicePrototypesRec *ada = service("ada");
  ASSERT_NE(ada, nullptr);
  EXPECT_EQ(ada->searchStart(ada, 10, "procedure", 9), 1);
  // In Ada the closing parenthesis does not end the prototype, and neither does the semicolon
  // between parameters. Only the semicolon outside the parentheses gives code 0.
  EXPECT_EQ(run(ada, {{10, "procedure"}, {0, "P"}, {11, "("}, {0, "A"}, {11, ":"}, {0, "T"},
                      {11, ";"}, {0, "B"}, {11, ":"}, {0, "T"}, {11, ")"}, {11, ";"}}),
            (Codes{{1, 0}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0},
                   {1, 1}, {0, 0}}));
  EXPECT_EQ(ada->searchStart(ada, 11, ";", 1), 0);

  ServicePrototypesRec *perl = service("perl");
  ASSERT_NE(perl, nullptr);
  EXPECT_EQ(service("html"), perl);
  // Perl and html list the service, but their shared record starts no search for any of these
  // classes, even on "sub".
  for (int cls : {0, 2, 3, 10, 11})
    EXPECT_EQ(perl->searchStart(perl, cls, "sub", 3), 0);
}

} // namespace
