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

} // namespace
