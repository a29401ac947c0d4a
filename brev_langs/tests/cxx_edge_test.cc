// Edge cases of the C++ and Embedded SQL/C modules.
#include "cfamily_test_support.h"

#include <fstream>
#include <sstream>

namespace {

const std::vector<DumpCase> cppCases = {
  // methods inside a class, qualified outside it, and free functions
  {"class Shape {\n    int area() { return 1; }\n};\nint Shape::area2() { return 2; }\n"
   "int free_fn(void) { return 3; }\n",
   {"func Shape 1-3 t2", "func Shape::area 2-2 t4", "func Shape::area2 4-4 t4",
    "func free_fn 5-5 t1"}},
  // nested comments need a closer each; the next line goes back to the
  // condition the comment began in, also a preprocessor line
  {"/* a /* b */ still\nc */ x;\n#define A /* one\ntwo */ 1\ny;\n",
   {"2|c4[", "2|1\"c */\"", "2|0\"x\"", "4|c4[", "4|5\" 1\"", "5|c1[]"}},
  // access specifiers one level out; a second case at the first one's level
  {"class A {\npublic:\n    int x;\n};\nvoid f(int c) {\n    switch (c) {\n    case 1:\n"
   "    case 2:\n        g();\n    }\n}\n",
   {"2|lv0", "3|lv1", "7|lv2", "8|lv2", "9|lv3"}},
  // "do" adds no level of its own; its brace indents the block once
  {"void f() {\n    do\n    {\n        x();\n    } while (y);\n}\n",
   {"2|lv1", "3|lv1", "4|lv2", "5|lv1"}},
  // a call at the start of a statement in a body is no record: the line
  // reports the function around it
  {"void outer() {\n    call(a,\n         b);\n}\n", {"3|in=outer(1-4,t1)", "!3|:call"}},
  // digits are one token each
  {"int x = 42;\n", {"1|0\"42\""}},
  // what clang reads: classes and their members written on one line, also
  // after an alignment or an attribute, and a class's second function on
  // a line; a call in a one-line body is still no record
  {"struct A { int f() { return g(1); } };\nstruct alignas(16) G { int g() { return 2; } };\n"
   "struct [[deprecated]] H { int h() { return 3; } };\nstruct __attribute__((packed)) P { void p(); };\n"
   "void one() {} void two() {}\n",
   {"func A 1-1 t2", "func A::f 1-1 t4", "!func g ", "func G 2-2 t2", "func G::g 2-2 t4", "!func alignas",
    "func H 3-3 t2", "func H::h 3-3 t4", "func P 4-4 t2", "func P::p 4-0 t4", "func one 5-5 t1",
    "func two 5-5 t1"}},
  // an explicit specialization is named by its template; template
  // arguments before a name are no name of their own
  {"template <> int id<int>(int t) { return t; }\nstd::bitset<sz()> to_bits() { return {}; }\n"
   "std::map<int, int> table(int n)\n{\n}\n",
   {"func id 1-1 t1", "func to_bits 2-2 t1", "!func sz", "func table 3-5 t1"}},
  // the name of a member, not a word after it or inside its parameters
  {"template <class C> class __mini_vector {\n  size_type\n  _M_space_left() const throw()\n  { return 0; }\n"
   "  template <class U>\n  __attribute__((__nonnull__))\n  U *mt(U *p) { return p; }\n"
   "  int operator()[[nodiscard]](int x) const { return x; }\n  int mf(R (T::*pf)() const) { return 0; }\n"
   "  int arr(T (&a)[N]) { return 0; }\n};\n",
   {"func __mini_vector::_M_space_left 3-4 t4", "func __mini_vector::mt 7-7 t4",
    "func __mini_vector::operator() 8-8 t4", "func __mini_vector::mf 9-9 t4", "func __mini_vector::arr 10-10 t4",
    "!::throw", "!__attribute__ ", "!nodiscard ", "!::R ", "!::T "}},
  // a macro call on each line before a class: the class keeps its name
  {"DEF(int)\nDEF(long)\nstruct Impl { static int hash(int x) { return x; } };\n",
   {"func Impl 3-3 t2", "func Impl::hash 3-3 t4"}},
};

TEST(CppModuleEdges, Table)
{
  CheckDumpCases("C++", cppCases);
  CheckEditsColourAsFresh("C++", cppCases);
}

TEST(CppModuleEdges, NavigationSkipsRecordsWithoutEnd)
{
  const ParserDescription *d = Language("C++");
  LanguageDoc doc("int proto(int);\nvoid a() {\n}\nvoid b() {\n    call(1);\n}\n", d);
  BeditorSwitchParserContext(doc.doc, 0);
  EXPECT_EQ(d->funcListNavigateProc(1, ~0u, nullptr, 0), 2);
  EXPECT_EQ(d->funcListNavigateProc(1, ~0u, nullptr, 2), 4);
  EXPECT_EQ(d->funcListNavigateProc(1, ~0u, nullptr, 4), 0); // call at 5 has no end
  EXPECT_EQ(d->funcListNavigateProc(-1, ~0u, nullptr, 2), 0); // the prototype neither
  EXPECT_EQ(d->funcListNavigateProc(1, FunctionTypeClass, nullptr, 0), 0);
  BeditorSwitchParserContext(doc.doc, 2);
}

const std::vector<DumpCase> procCases = {
  // records: top level type 1, in a class body Class::name type 4,
  // qualified outside type 4, prototypes without end; calls in a body are
  // no records
  {"int top(void)\n{\n    work(1);\n}\nclass K {\n    void m() {}\n};\nvoid K::q()\n{\n}\n"
   "int proto(int);\n",
   {"func top 1-4 t1", "!3|:work", "3|in=top(1-4,t1)", "func K::m 6-6 t4",
    "func K::q 8-10 t4", "func proto 11-0 t1"}},
  // one-statement if, else pairing, a brace on its own line after if
  {"void f()\n{\n    if (a)\n        b();\n    else\n        c();\n    if (d)\n    {\n"
   "        e();\n    }\n}\n",
   {"4|lv2", "5|lv1", "6|lv2", "8|lv1", "9|lv2", "10|lv1"}},
  // case labels and access specifiers
  {"class A {\npublic:\n    int x;\n};\nvoid g(int c)\n{\n    switch (c) {\n    case 1:\n"
   "        x();\n    case 2:\n    }\n}\n",
   {"2|lv0", "3|lv1", "8|lv2", "9|lv3", "10|lv2"}},
  // nested comments; a preprocessor line continued by a backslash
  {"/* a /* b */\nc */\n#define X \\\n  1\nint y;\n",
   {"2|c4[", "4|c5[", "4|lv0", "5|c1["}},
  // statement words of code 1 and clause words at a line start indent the
  // following lines until the semicolon
  {"void s()\n{\n    EXEC SQL\n        SELECT a\n        FROM t\n        WHERE b = 1;\n    x = 1;\n}\n",
   {"3|5\"EXEC\"", "4|lv2", "4|2\"SELECT\"", "5|lv2", "5|2\"FROM\"", "6|lv2", "7|lv1",
    "7|c1["}},
  // a comment opened inside EXEC SQL returns to it on a later line
  {"EXEC SQL SELECT /* note\n end */ a FROM t;\nint z;\n",
   {"2|c4[", "2|0\"a\"", "2|2\"FROM\"", "3|c1["}},
};

TEST(ProcModuleEdges, Table)
{
  CheckDumpCases("proc", procCases);
}

TEST(ProcModuleEdges, ParameterListsOverLinesKeepTheirCountWhenScannedAgain)
{
  std::string text = "int f(int a,\n      int b,\n      int c)\n{\n    EXEC SQL SELECT x\n"
                     "        INTO :y /* over\n        lines */ FROM t;\n}\n";
  for (unsigned seed = 1; seed <= 6; seed++)
    EXPECT_EQ(DifferentialEdits(Language("proc"), text, nullptr, seed, 40), "") << seed;
  LanguageDoc doc(text, Language("proc"));
  EXPECT_EQ(doc.ranges()["f"], std::make_pair(1, 8));
}

} // namespace

