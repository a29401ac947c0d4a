// The string package.
#include "base/strpkg.h"

#include <gtest/gtest.h>
// After gtest: the X headers define None and Bool.
#include <X11/Intrinsic.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The literal is copied into a vector with its own terminator because stpcvt takes a writable char
// pointer. The result becomes a std::string before buf goes out of scope, so a returned pointer
// into buf does no harm.
std::string cvt(std::string s, int flags) {
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back('\0');
  return stpcvt(buf.data(), flags);
}

// The STP_STANDARD rows fix how quotes count: runs of blanks shrink to one outside quotes and stay
// inside them. A quote of the other kind inside a quoted part is plain text, and an unclosed quote
// protects everything up to the end, so "a 'b  c" keeps both blanks.
TEST(BaseStrpkg, StpcvtFlagCombinations) {
  const struct {
    const char *in;
    int flags;
    const char *out;
  } rows[] = {
      {"  a   'b   c'  ", STP_STANDARD, "a 'b   c'"},
      {"  a   'b   c'  ", STP_REMOVE_ALL_BLANKS, "a'bc'"},
      {"  a   \"b   c\"  ", STP_STANDARD, "a \"b   c\""},
      {"  a \"b  'c  \" d  ", STP_STANDARD, "a \"b  'c  \" d"},  // other quote inside
      {"a 'b  c", STP_STANDARD, "a 'b  c"},                         // unclosed quote
      {"  a  b  ", STP_TRIM, "a  b"},
      {"  a  b  ", STP_REMOVE_LEADING, "a  b  "},
      {"  a  b  ", STP_REMOVE_TRAILING, "  a  b"},
      {" \t\n ", STP_TRIM, ""},
      {"a \t\n b", STP_REDUCE_BLANKS, "a b"},
      {"a  b", STP_REDUCE_BLANKS | STP_REMOVE_ALL_BLANKS, "ab"},
      {"a\tb\x01" "c d", STP_REMOVE_CONTROL, "abc d"},
      {"a b.c;d", STP_IDENTIFIER, "a_b.c_d"},
      {"$(x){y}[z],~/-+!@", STP_IDENTIFIER, "$(x){y}[z],~/-+__"},
      {"Mixed 'Case'", STP_UPPER, "MIXED 'CASE'"},
      {"Mixed 'Case'", STP_LOWER | STP_PROTECT_QUOTES, "mixed 'Case'"},
      {"  x  'A B'  y ", STP_STANDARD | STP_UPPER, "X 'A B' Y"},
      {"", STP_STANDARD, ""},
  };
  for (const auto &row : rows)
    EXPECT_EQ(cvt(row.in, row.flags), row.out) << '"' << row.in << "\" flags " << row.flags;

  // Code page 866 letters.
  EXPECT_EQ(cvt("\xA5\xE5", STP_UPPER), "\x85\x95");
  // The two letters lie in different ranges, so no single offset converts both: A5 and 85 are 0x20
  // apart, E5 and 95 are 0x50 apart.
  EXPECT_EQ(cvt("\x85\x95", STP_LOWER), "\xA5\xE5");
  // With both case flags set at once these two bytes must come back unchanged.
  EXPECT_EQ(cvt("\xB0\xF0", STP_UPPER | STP_LOWER), "\xB0\xF0");

  // The underscore variant takes its flags by address, which is why they need a variable here.
  char fortran[] = "  a  b ";
  int flags = STP_STANDARD;
  EXPECT_STREQ(stpcvt_(fortran, &flags), "a b");
}

TEST(BaseStrpkg, TabsJustificationAndTranslation) {
  // The seven blanks fill columns 1 to 7 and b stands on the tab stop at column 8, so the whole
  // run becomes one tab.
  char tabfy1[] = "a       b";  // a, 7 spaces, b
  EXPECT_STREQ(stptabfy(tabfy1, 8), "a\tb");
  // The blank at column 7 also reaches the stop at 8, but a single blank is not worth a tab and
  // stays.
  char tabfy2[] = "abcdefg b";
  EXPECT_STREQ(stptabfy(tabfy2, 8), "abcdefg b");
  // Columns count from 0 again after the tab: x is at 3, so the ten blanks start at 4. Two tabs
  // lead to 8 and 12, and two blanks are left before y at 14.
  char tabfy3[] = "a\t   x          y";  // restart after the tab
  EXPECT_STREQ(stptabfy(tabfy3, 4), "a\t   x\t\t  y");
  char tabfy4[] = "a    b";
  EXPECT_STREQ(stptabfy(tabfy4, 0), "a    b");

  char out[64];
  // A null result means that the whole text fitted. From column 2 the first tab gives six blanks
  // up to 8, and from column 9 the second gives seven up to 16.
  EXPECT_EQ(stpexpan(out, "ab\tc\td", 8, sizeof out), nullptr);
  EXPECT_STREQ(out, "ab      c       d");
  // Five bytes hold four characters and the terminator. The tab needs eight blanks and is not
  // split, so nothing is written and the result points at the tab itself, the place to go on from.
  const char *src = "\tabc";
  EXPECT_EQ(stpexpan(out, src, 8, 5), src);
  EXPECT_STREQ(out, "");
  const char *longText = "abcdefghij";
  EXPECT_EQ(stpexpan(out, longText, 8, 5), longText + 4);
  EXPECT_STREQ(out, "abcd");
  // The newline sets the column back to 0, so the tab gives four blanks. Counting on from column 2
  // would give two.
  EXPECT_EQ(stpexpan(out, "x\n\ty", 4, sizeof out), nullptr);
  EXPECT_STREQ(out, "x\n    y");

  // Mode 0 centres, 1 puts the text at the right and 2 at the left. Three fill characters cannot
  // be halved, so centring puts one before the text and two after it.
  EXPECT_STREQ(stpjust(out, "abc", '*', 6, 0), "*abc**");
  EXPECT_STREQ(stpjust(out, "abc", '*', 6, 1), "***abc");
  EXPECT_STREQ(stpjust(out, "abc", '*', 6, 2), "abc***");
  // Text wider than the field is cut on the side that would otherwise be filled: mode 1 keeps the
  // last four characters, mode 0 drops one at each end. The unknown mode 5 acts like the
  // left-justified one.
  EXPECT_STREQ(stpjust(out, "abcdef", '*', 4, 1), "cdef");
  EXPECT_STREQ(stpjust(out, "abcdef", '*', 4, 0), "bcde");
  EXPECT_STREQ(stpjust(out, "abcdef", '*', 4, 5), "abcd");
  EXPECT_STREQ(stpjust(out, "abc", '*', -3, 0), "");
  char fill = '.';
  int width = 5, mode = 1;
  EXPECT_STREQ(stpjust_(out, "ab", &fill, &width, &mode), "...ab");

  // Characters of the second argument map by position to the third. Only '-' has a partner there;
  // '_' and 'c' lie past its end and turn into blanks.
  char x[] = "a-b_c";
  EXPECT_STREQ(stpxlate(x, "-_c", "+"), "a+b  ");
  EXPECT_EQ(stschind('c', "abc"), 2);
  EXPECT_EQ(stschind('z', "abc"), -1);
}

TEST(BaseStrpkg, EnvironmentArrays) {
  // PATHEXT stands before PATH on purpose: a lookup that compared only the first four characters
  // would return the wrong entry.
  char pathext[] = "PATHEXT=x", path[] = "PATH=/bin", home[] = "HOME=/h";
  char *env[] = {pathext, path, home, nullptr};
  EXPECT_STREQ(XjtGetEnv(env, "PATH"), "/bin");
  EXPECT_STREQ(XjtGetEnv(env, "HOME"), "/h");
  EXPECT_EQ(XjtGetEnv(env, "PAT"), nullptr);
  EXPECT_EQ(XjtGetEnv(env, ""), nullptr);
  EXPECT_EQ(XjtGetEnv(nullptr, "PATH"), nullptr);

  // B is in both arrays, so the second one's entry takes over the place at index 1. C is new and
  // both its entries are kept, since duplicates within the second array are not merged. AB ends in
  // B but is a different key.
  char a1[] = "A=1", b2[] = "B=2", b3[] = "B=3", c4[] = "C=4", c5[] = "C=5", ab7[] = "AB=7";
  char *first[] = {a1, b2, nullptr};
  char *second[] = {b3, c4, c5, ab7, nullptr};
  char **merged = XjtMergeStrings(first, second, '=');
  std::vector<std::string> got;
  for (char **m = merged; *m; ++m)
    got.push_back(*m);
  EXPECT_EQ(got, (std::vector<std::string>{"A=1", "B=3", "C=4", "C=5", "AB=7"}));
  EXPECT_EQ(merged[1], b3) << "the same pointers, not copies";
  // Only the array is freed. Its entries are the local char arrays above.
  XtFree(reinterpret_cast<char *>(merged));

  char **only = XjtMergeStrings(nullptr, second, '=');
  EXPECT_EQ(only[0], b3);
  EXPECT_EQ(only[4], nullptr);
  XtFree(reinterpret_cast<char *>(only));
  EXPECT_EQ(XjtMergeStrings(nullptr, nullptr, '='), nullptr);
}

TEST(BaseStrpkg, SplittingTexts) {
  char text[] = "a:b,,c";
  char *cursor = text;
  std::vector<std::string> tokens;
  // Every separator ends a token, so the two commas in a row give an empty one. After the last
  // token the cursor is null, and the next call returns null and ends the loop.
  while (char *t = XjtStrSep(&cursor, ":,"))
    tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(cursor, nullptr);

  // The comma inside the quotes belongs to the value and does not start a new pair. The quotes and
  // the blanks around names and values are dropped.
  char pairs[] = "  Name  =  \"x, y\" , Ver=2";
  char **names, **values;
  ASSERT_EQ(XjtExtractString(pairs, &names, &values), 2);
  EXPECT_STREQ(names[0], "Name");
  EXPECT_STREQ(values[0], "x, y");
  EXPECT_STREQ(names[1], "Ver");
  EXPECT_STREQ(values[1], "2");
  // The two arrays are freed but not their strings, unlike the string table below, where each
  // entry is freed as well.
  XtFree(reinterpret_cast<char *>(names));
  XtFree(reinterpret_cast<char *>(values));
  char empty[] = "k=";
  ASSERT_EQ(XjtExtractString(empty, &names, &values), 1);
  EXPECT_STREQ(values[0], "");
  XtFree(reinterpret_cast<char *>(names));
  XtFree(reinterpret_cast<char *>(values));

  int count = -1;
  // Empty fields are skipped, also the one after the last comma, so four fields give a count of 2.
  // The escaped comma does not split, and its backslash stays in the entry.
  char **table = XjtConvertStringToStringTable("a,,b\\,c,", ',', &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(table[0], "a");
  EXPECT_STREQ(table[1], "b\\,c");
  for (int i = 0; i < count; ++i)
    XtFree(table[i]);
  XtFree(reinterpret_cast<char *>(table));
  EXPECT_EQ(XjtConvertStringToStringTable("", ',', &count), nullptr);
  EXPECT_EQ(count, 0);

  // The order goes by character code, B (66), a (97), b (98), not by the alphabet. The sort only
  // moves pointers, so literals can serve as its input.
  char *strings[] = {const_cast<char *>("b"), const_cast<char *>("B"), const_cast<char *>("a")};
  XjtSortStrings(strings, 3);
  EXPECT_STREQ(strings[0], "B");
  EXPECT_STREQ(strings[2], "b");
}

// Quoted and unquoted pieces that touch form one word. A backslash escapes a quote even inside
// single quotes, where a shell would take it literally. A line without words still gives one empty
// word, so the first entry is never the null that ends the list.
TEST(BaseStrpkg, ArgListHonoursQuotesAndEscapes) {
  const struct {
    const char *line;
    std::vector<std::string> words;
  } rows[] = {
      {"cc -DX=\"a b\" 'it''s' \\\"q", {"cc", "-DX=a b", "its", "\"q"}},
      {"  ls   -l  ", {"ls", "-l"}},
      {"a\\ b \"x'y\" 'p\"q'", {"a b", "x'y", "p\"q"}},
      {"'' \"\" x", {"", "", "x"}},
      {"\"a\\\"b\" 'c\\'d'", {"a\"b", "c'd"}},
      {"", {""}},
      {"   \t ", {""}},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17"}},
  };
  for (const auto &row : rows) {
    char **argv = XjtCreateArgList(row.line);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> got;
    for (char **a = argv; *a; ++a)
      got.push_back(*a);
    EXPECT_EQ(got, row.words) << row.line;
    XjtDestroyArgList(argv);
  }
  EXPECT_EQ(XjtCreateArgList(nullptr), nullptr);
  XjtDestroyArgList(nullptr);
}

TEST(BaseStrpkg, ReplaceConcatAndNumbers) {
  // The replacement contains the pattern again. The inserted text must not be scanned a second
  // time, or the replacing would not end.
  char *r = XjtReplaceString("cat %f", "%f", "x%fy");
  EXPECT_STREQ(r, "cat x%fy");
  XtFree(r);
  r = XjtReplaceString("%f and %f", "%f", "");
  EXPECT_STREQ(r, " and ");
  XtFree(r);
  r = XjtReplaceString("plain", "%f", "x");
  EXPECT_STREQ(r, "plain");
  XtFree(r);
  EXPECT_EQ(XjtReplaceString(nullptr, "a", "b"), nullptr);

  // The result takes the place of s in each step, since the old pointer may no longer be valid.
  // Only the last one is freed, and null counts as empty text on either side.
  char *s = concat(nullptr, "ab");
  s = concat(s, "cd");
  s = concat(s, nullptr);
  EXPECT_STREQ(s, "abcd");
  XtFree(s);

  // The first value checks that the zero after the point is not lost, the second that the sign
  // survives although the integer part is 0.
  EXPECT_STREQ(XjtFtoA(1.05), "1.050000");
  EXPECT_STREQ(XjtFtoA(-0.5), "-0.500000");
  EXPECT_STREQ(XjtFtoA(-12.25), "-12.250000");
  EXPECT_STREQ(XjtFtoA(0), "0.000000");
  EXPECT_FLOAT_EQ(XjtAtoF("  -2.5cm"), -2.5f);
  EXPECT_FLOAT_EQ(XjtAtoF("+3"), 3.0f);
  EXPECT_FLOAT_EQ(XjtAtoF("x1"), 0.0f);
}

// What /bin/sh makes of `printf %s <word quoted by QUOTE>`.
std::string shellEcho(const std::string &word, char *(*quote)(const char *)) {
  char *quoted = quote(word.c_str());
  // printf with the fixed format '%s' adds no newline and does not interpret the word, so even
  // "-n" or a backslash comes out as it went in.
  std::string cmd = std::string("printf '%s' ") + quoted;
  XtFree(quoted);
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << cmd;
  return out;
}

TEST(BaseStrpkg, ShellQuoteRoundTripsHostileWords) {
  std::string marker = std::string(TARVEL_TEST_BINARY_DIR) + "/shellquote-marker";
  // A marker left by an earlier run would make the checks below fail. It does not matter when
  // there is none.
  unlink(marker.c_str());
  const std::string words[] = {
      "plain", "", "with blank", "it's", "\"double\"", "''", "$(touch " + marker + ")",
      "`touch " + marker + "`", "a; touch " + marker, "a && b | c > d", "$HOME",
      "back\\slash", "*", "new\nline", "-n", "\t tab"};
  for (const std::string &w : words)
    EXPECT_EQ(shellEcho(w, XjtShellQuote), w);
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "a quoted word ran a command";
  EXPECT_EQ(XjtShellQuote(nullptr), nullptr);

  // Quoted for the argument splitter, a word reads back the same there
  // and in the shell.
  for (const std::string &w : words) {
    // The shell and XjtCreateArgList read a backslash inside single quotes differently, so this
    // quoting has to keep to forms that mean the same to both.
    EXPECT_EQ(shellEcho(w, XjtArgQuote), w);
    char *quoted = XjtArgQuote(w.c_str());
    // The word comes twice, once with a blank after it and once at the end of the line, so that
    // both ways of ending a word are checked.
    std::string line = std::string("prog ") + quoted + " " + quoted;
    XtFree(quoted);
    char **argv = XjtCreateArgList(line.c_str());
    std::vector<std::string> got;
    for (char **a = argv; a && *a; ++a)
      got.push_back(*a);
    XjtDestroyArgList(argv);
    EXPECT_EQ(got, (std::vector<std::string>{"prog", w, w})) << line;
  }
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "a quoted word ran a command";
  EXPECT_EQ(XjtArgQuote(nullptr), nullptr);
}

}  // namespace
