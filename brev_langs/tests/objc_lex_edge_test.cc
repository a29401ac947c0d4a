// Edge cases of the ObjectiveC and Lex modules.
#include "cfamily_test_support.h"

namespace {

const std::vector<DumpCase> objcCases = {
  // an implementation with two methods: the class and each method
  {"@implementation Pair\n- (int)first\n{\n    return 1;\n}\n+ second:(int)x\n{\n}\n@end\n",
   {"func Pair 1-9 t2", "func first 2-5 t4", "func second 6-8 t4", "4|in=first(2-5,t4)",
    "4|lv1"}},
  // "-" at a line start outside a class is an operator
  {"int f(int a)\n{\n- (a);\n}\n", {"3|3\"-\"", "!3|in="}},
  // "@protocol" before "(" starts no class
  {"x = @protocol(Copying);\n", {"1|2\"@protocol\"", "!2|cls@"}},
  // a comment opened in a preprocessor line goes back to it on a later line
  {"#define A /* one\ntwo */ 1\nint b;\n", {"2|c4[]w5", "2|5\" 1\"", "3|c1[]"}},
};

TEST(ObjcModuleEdges, Table)
{
  CheckDumpCases("objc", objcCases);
}

TEST(ObjcModuleEdges, StatesOfDepthZeroCompareEqual)
{
  LanguageDoc doc("int a;\nint b;\nint c;\nint d;\nint e;\n", Language("objc"));
  // an edit at the outer level stops right after the edited line
  EXPECT_LE(EditLine(doc.doc, &doc.view, 2, "int bb;"), 3);
}

const std::vector<DumpCase> lexCases = {
  // code block, definitions, rules with actions, user code with records
  {"%{\nint n;\n%}\nD [0-9]\n%%\n{D}+  { n++; }\n%%\nint main(int argc) {\n    return n;\n}\n",
   {"2|c1[", "4|0\"D\" 1\" \" 3\"[0-9]\"", "6|3\"{\" 0\"D\" 3\"}+\"", "6|7\" \" 0\"n\"",
    "func main 8-10 t0", "9|in=main(8-10,t0)"}},
  // an indented definitions line is one comment token
  {"  int x; /* c */\n%%\n", {"1|1\"  int x; /* c */\"", "!1|0\"", "!1|7\""}},
  // an action over lines: base 1 plus the brace level; back to the rules
  // section after the closing brace
  {"%%\na   { x = 1;\n      y = 2; }\nb   z();\n", {"3|lv2", "4|lv0", "4|4\"b\" 1\"   \""}},
  // a function inside a code block of the definitions gets no record
  {"%{\nint main(int argc) {\n    return 0;\n}\n%}\n%%\n", {"!2|in=", "!3|in="}},
  // if, else and the statement after it in code
  {"%%\n%%\nvoid f() {\n    if (a) b;\n    else\n        c;\n    if (a) b;\n    d;\n}\n",
   {"5|lv1", "6|lv2", "8|lv1"}},
  // a second case stands at the first one's level
  {"%%\n%%\nvoid g(int k) {\n    switch (k) {\n    case 1:\n        x();\n    case 2:\n"
   "        y();\n    }\n}\n",
   {"5|lv2", "7|lv2", "6|lv3"}},
  // "~" and "&" are class 11, "|" and "+" class 3
  {"%%\n%%\nint h() { return ~a & b | c + d; }\n",
   {"3|11\"~\"", "3|11\"&\"", "3|3\"|\"", "3|3\"+\""}},
};

TEST(LexModuleEdges, Table)
{
  CheckDumpCases("lex", lexCases);
}

TEST(LexModuleEdges, DeepNestingAndLongNames)
{
  std::string text = "%%\n%%\nvoid " + std::string(400, 'n') + "(int a) {\n" + std::string(300, '{') +
                     "\n" + std::string(300, '}') + "\n}\nint tail(void) {\n}\n";
  LanguageDoc doc(text, Language("lex"));
  EXPECT_EQ(doc.ranges()["tail"], std::make_pair(7, 8));
  EXPECT_EQ(doc.ranges()[std::string(255, 'n')].first, 3);
  EXPECT_EQ(DifferentialEdits(Language("lex"), text, nullptr, 3, 20), "");
}

} // namespace
