// Edge cases of the C module (shared by the "C" and "C-like" keys).
#include "cfamily_test_support.h"

#include <algorithm>

namespace {

const std::vector<DumpCase> cCases = {
  // head on one line, brace on the next: one record, confirmed at the brace
  {"int main(void)\n{\n    return 0;\n}\n",
   {"func main 1-4 t0", "3|in=main(1-4,t0)", "2|lv0", "3|lv1", "4|lv0"}},
  // a call statement makes an unconfirmed record; the next lines report the
  // enclosing function
  {"void g(void)\n{\n    foo(x);\n    y = 1;\n}\n",
   {"func foo 3-0 t0", "4|in=g(1-5,t0)", "5|in=g(1-5,t0)"}},
  // a prototype leaves no confirmed record
  {"int f(int);\nint x;\n", {"func f 1-0 t0", "!2|in="}},
  // if alone indents the next line; if with brace; else at the if's level
  {"void h(void)\n{\n    if (a)\n        b();\n    c();\n    if (a) {\n        d();\n    }\n"
   "    else\n        e();\n}\n",
   {"4|lv2", "5|lv1", "7|lv2", "8|lv1", "9|lv1", "10|lv2", "11|lv0"}},
  // case lines one level inside the switch's brace; labels one level out
  {"void s(int c)\n{\n    switch (c) {\n    case 1:\n        x();\n    case 2:\n    }\nout:\n    "
   "return;\n}\n",
   {"4|lv2", "5|lv3", "6|lv2", "7|lv1", "8|lv0", "9|lv1"}},
  // a line ending inside a comment carries condition 4 and class 1
  {"/* open\nstill */ x;\n", {"2|c4[]", "2|1\"still */\""}},
  // a preprocessor line continued by a backslash stays in 5 at level 0
  {"void k(void)\n{\n#define X \\\n    1\n    y;\n}\n", {"4|c5[", "4|lv0", "4|5\"    1\"", "5|lv1"}},
  // "#" after other tokens is plain text
  {"a # b;\n", {"1|0\"a\" 7\" \" 0\"#\""}},
  // a conflict marker is one comment token in every start condition
  {"/*\n<<<<<<< mine\n*/\n\"s\\\n>>>>>>> theirs\n", {"2|1\"<<<<<<< mine\"", "5|1\">>>>>>> theirs\""}},
  // the name of a head written over several lines is carried by the states
  {"static\nint\nname\n(int a)\n{\n}\n", {"func name 4-6 t0", "4|w"}},
  // functions that return a function pointer: the name inside the
  // declarator's parenthesis (clang reads getf and signal2); a prototype of
  // that form stays unconfirmed
  {"int (*getf(void))(int)\n{\n    return one;\n}\nvoid (*signal2(int s, void (*h)(int)))(int) {\n    return h;\n}\n"
   "int (*proto(void))(int);\nvoid (*fp)(int);\nint g(void) {\n    (*fp)(1);\n}\n",
   {"func getf 1-4 t0", "3|in=getf(1-4,t0)", "func signal2 5-7 t0", "6|in=signal2(5-7,t0)", "func proto 8-0 t0",
    "!fp 9", "func g 10-12 t0", "11|in=g(10-12,t0)", "12|lv0", "2|lv0", "3|lv1"}},
  // a branch the preprocessor leaves out is a comment, nested ones with it;
  // "#else" and "#endif" bring the code back
  {"#if 0\nint hidden(void) { return 0; }\n#if X\n#endif\nint h2(void) { return 0; }\n#else\n"
   "int shown(void) { return 1; }\n#endif\n# if 0 /* off */\nint h3(void) {\n#  endif\nint after(void) { return 2; }\n",
   {"1|5\"#if 0\"", "2|1\"int hidden(void) { return 0; }\"", "3|1\"#if X\"", "5|1\"int h2", "6|5\"#else\"",
    "func shown 7-7 t0", "8|5\"#endif\"", "9|5\"# if 0 \" 1\"/* off */\"", "10|1\"int h3(void) {\"", "func after 12-12 t0", "!func hidden", "!func h2", "!func h3"}},
};

TEST(CModuleEdges, Table)
{
  CheckDumpCases("C", cCases);
  CheckEditsColourAsFresh("C", cCases);
  CheckDumpCases("C-like", {cCases[0], cCases[3]});
}

TEST(CModuleEdges, UserKeywordsAndDeepNesting)
{
  char words[] = " BOOL TRUE ";
  LanguageDoc doc("BOOL x = TRUE; BOO y = true;\n", Language("C"), words);
  std::string dump = DumpColouredDocument(doc.doc);
  EXPECT_NE(dump.find("2\"BOOL\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("2\"TRUE\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("0\"BOO\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("0\"true\""), std::string::npos) << dump;
  // more scopes than the stack holds: colouring goes on, nothing overflows
  std::string deep = "void f(void)\n{\n" + std::string(3000, '(') + "\n" + std::string(3000, ')') +
                     ";\n}\nint g(void)\n{\n}\n";
  LanguageDoc d2(deep, Language("C"));
  EXPECT_EQ(d2.ranges()["g"], std::make_pair(6, 8));
  EXPECT_EQ(DifferentialEdits(Language("C"), deep, nullptr, 5, 20), "");
}

// Every word of C is coloured as one (words of types and storage as words
// that may start a head), and names that differ from one by a byte, a
// letter's case or their length are plain names.
TEST(CModuleEdges, WordsAndNearWords)
{
  const std::vector<std::pair<std::string, const char *>> words = {
    {"if", "2"},        {"else", "2"},      {"while", "2"},     {"for", "2"},      {"do", "2"},
    {"switch", "2"},    {"break", "2"},     {"continue", "2"},  {"sizeof", "2"},   {"asm", "2"},
    {"goto", "2"},      {"return", "2"},    {"case", "2"},      {"default", "2"},  {"inline", "10"},
    {"global", "10"},   {"volatile", "10"}, {"signed", "10"},   {"unsigned", "10"}, {"register", "10"},
    {"auto", "10"},     {"const", "10"},    {"double", "10"},   {"float", "10"},   {"char", "10"},
    {"void", "10"},     {"int", "10"},      {"short", "10"},    {"long", "10"},    {"struct", "10"},
    {"union", "10"},    {"enum", "10"},     {"static", "10"},   {"extern", "10"},  {"typedef", "10"}};
  auto isWord = [&words](const std::string &n) {
    return std::any_of(words.begin(), words.end(), [&n](const auto &w) { return w.first == n; });
  };
  std::string text;
  std::vector<std::string> names;
  for (const auto &[w, cls] : words) {
    text += w + " ";
    std::string upper = w;
    upper[0] = (char)(upper[0] - 'a' + 'A');
    for (const std::string &n : {w.substr(0, w.size() - 1), w + "x", w + "_", "_" + w, upper})
      if (!isWord(n))
        names.push_back(n);
  }
  text += "\n";
  for (const std::string &n : names)
    text += n + " ";
  text += "\n";
  LanguageDoc doc(text, Language("C"));
  std::string dump = DumpColouredDocument(doc.doc);
  // a segment of class `cls` holding just `w`
  auto coloured = [&dump](const std::string &cls, const std::string &w) {
    std::string seg = cls + "\"" + w + "\"";
    return dump.find("| " + seg) != std::string::npos || dump.find("\" " + seg) != std::string::npos;
  };
  for (const auto &[w, cls] : words)
    EXPECT_TRUE(coloured(cls, w)) << w << "\n" << dump;
  for (const std::string &n : names)
    EXPECT_TRUE(coloured("0", n)) << n << "\n" << dump;
}

} // namespace
