// The filter engine on small filter files: directory lines, tool lines,
// rule matching with segments and captures, and the normalised line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "erl.h"

namespace {

// Tools known to the lookup: command word -> tool name.
const char *lookup(void *, const char *word) {
    static const char *const tools[][2] = {{"gcc", "gcc"}, {"cc", "gcc"}, {"javac", "javac"}, {"lint", "lint"}};
    for (auto &t : tools)
        if (strcmp(word, t[0]) == 0)
            return t[1];
    return nullptr;
}

const char *exampleFile =
    "# GNU compiler\n"
    "gcc = cc_msgs, cc_more\n"
    "javac = java\n"
    "[cc_msgs]\n"
    "none = 'In file included from ', %s\n"
    "warning = %f, ':', %l, ': warning: ', %s1\n"
    "error = %f, ':', %l, ': ', %s1 : 'error: ' + %s1\n"
    "[cc_more]\n"
    "error = 'Error in file ', %f, ', line ', %l, ':', '\\n', '    ', %s1\n"
    "[java]\n"
    "error = 'only', ' texts ', %n\n"
    "warning = 'at ', %l, ' ', %s1\n"
    "error = %f, ' line ', %l, ' ', %s1\n"
    "xwarning = 'careful: ', %s1, '\\n', 'never'\n";

struct Engine {
    ErlState st{};
    explicit Engine(const char *filters) {
        ErlFreeFilters();
        char *msg = ErlReadFiltersText(filters, "test");
        EXPECT_EQ(msg, nullptr) << msg;
        free(msg);
        erlToolLookup = lookup;
    }
    ~Engine() {
        ErlStateRelease(&st);
        ErlFreeFilters();
        erlToolLookup = nullptr;
    }
    // Classifies LINE; returns class and the (possibly rewritten) text.
    std::pair<int, std::string> operator()(const std::string &line) {
        char *s = strdup(line.c_str());
        int c = ErlClassifyLine(&s, &st);
        std::pair<int, std::string> r{c, s};
        free(s);
        return r;
    }
};

using Result = std::pair<int, std::string>;

}  // namespace

TEST(ErlEngine, DirectoryLinesAndTheFileNamePrefix) {
    Engine e(exampleFile);
    EXPECT_EQ(e("gcc -c foo.c"), Result(0, "gcc -c foo.c"));
    EXPECT_EQ(e("foo.c:12: warning: implicit declaration"),
              Result(2, "warning \"foo.c\" 12 implicit declaration"));
    EXPECT_EQ(e("|/home/u/src/"), Result(-1, "|/home/u/src/"));
    EXPECT_STREQ(e.st.directory, "/home/u/src/");
    EXPECT_EQ(e("foo.c:12: warning: implicit declaration  \r"),
              Result(2, "warning \"/home/u/src/foo.c\" 12 implicit declaration"));
    EXPECT_EQ(e("/abs/foo.c:20: parse error"), Result(1, "error \"/abs/foo.c\" 20 error: parse error"));
    // Not directory lines: a blank inside, no final "/", a relative path.
    for (const char *plain : {"|/home/my src/", "|/home/u/src", "|home/u/"})
        EXPECT_EQ(e(plain).first, 0) << plain;
    EXPECT_STREQ(e.st.directory, "/home/u/src/");
    // A directory that does not fit is refused; the last one stays.
    EXPECT_EQ(e("|/" + std::string(1100, 'd') + "/").first, 0);
    EXPECT_STREQ(e.st.directory, "/home/u/src/");
}

TEST(ErlEngine, ToolLinesSelectTheGroupAndClearTheCaptures) {
    Engine e(exampleFile);
    // No tool line yet: nothing is classified.
    EXPECT_EQ(e("foo.c:12: warning: x").first, 0);
    e("gcc -O2 foo.c");
    EXPECT_EQ(e.st.group, 1);
    EXPECT_EQ(e("foo.c:12: warning: x").first, 2);
    // A tool without a group leaves the lines plain until the next tool line.
    EXPECT_EQ(e("lint foo.c").first, 0);
    EXPECT_EQ(e.st.group, 0);
    EXPECT_EQ(e("foo.c:12: warning: x").first, 0);
    e("cc: fatal");  // the first word ends at ":"
    EXPECT_EQ(e.st.group, 1);
    EXPECT_EQ(e.st.fileName, nullptr);
    // An indented line is never a tool line; "In file included" is left plain
    // by its "none" rule, and the other entries are still tried.
    EXPECT_EQ(e("  gcc x").first, 0);
    EXPECT_EQ(e("In file included from a.h:3:").first, 0);
}

TEST(ErlEngine, RulesNeedAFileNameAndALineNumber) {
    Engine e(exampleFile);
    e("javac A.java");
    // Texts and numbers alone never match.
    EXPECT_EQ(e("only texts 12").first, 0);
    // A warning with a line but no file name so far is not classified; the
    // next rule (file, line) is tried and decides.
    EXPECT_EQ(e("at 7 something"), Result(0, "at 7 something"));
    EXPECT_EQ(e("B.java line 9 bad thing"), Result(1, "error \"B.java\" 9 bad thing"));
    // Now the file name of the earlier line is used by the first rule.
    EXPECT_EQ(e("at 7 something"), Result(2, "warning \"B.java\" 7 something"));
    // The next tool line clears it again.
    e("javac C.java");
    EXPECT_EQ(e("at 7 something").first, 0);
}

TEST(ErlEngine, TwoLineRulesAndSegments) {
    Engine e(exampleFile);
    e("gcc a.c");
    // First segment matched: the line stays plain, the second segment waits.
    EXPECT_EQ(e("Error in file foo.c, line 12:").first, 0);
    EXPECT_EQ(e("    bad token"), Result(1, "error \"foo.c\" 12 bad token"));
    // A line that does not fit the second segment sends the rule back to its
    // first one, and that line is matched against it at once.
    EXPECT_EQ(e("Error in file a.c, line 1:").first, 0);
    EXPECT_EQ(e("Error in file b.c, line 2:").first, 0);
    EXPECT_EQ(e("    second"), Result(1, "error \"b.c\" 2 second"));
    // An "xwarning" rule decides on its first segment and changes nothing.
    e("javac x");
    EXPECT_EQ(e("careful: this"), Result(2, "careful: this"));
    EXPECT_EQ(e("careful: this"), Result(2, "careful: this"));
}

TEST(ErlEngine, VariableItemsAndNumbersChooseTheFirstWorkingSplit) {
    Engine e("t = m\n[m]\n"
             "error = %f, ':', %l, ':', %n, ': ', %s1 : %s1\n"
             "warning = %s1, ' at ', %f, ' line ', %l : %s1\n"
             "warning = 'W', %s2, %l, ' in ', %f : 'w' + %s2\n");
    erlToolLookup = [](void *, const char *w) -> const char * { return strcmp(w, "t") == 0 ? "t" : nullptr; };
    e("t");
    // The first ":" occurrence that lets the rest match ends the file name.
    EXPECT_EQ(e("a.c:3:7: x: y: z"), Result(1, "error \"a.c\" 3 x: y: z"));
    EXPECT_EQ(e("a.c: 3 : 7: x").first, 0);  // ": 3 :" is no "3:" (the text follows digits)
    // The file name may not hold a blank.
    EXPECT_EQ(e("it broke at my file.c line 4").first, 0);
    EXPECT_EQ(e("it broke at at.c line 4"), Result(2, "warning \"at.c\" 4 it broke"));
    // A run of digits ends the string before the line number.
    EXPECT_EQ(e("Wabc12 in q.c"), Result(2, "warning \"q.c\" 12 wabc"));
}

TEST(ErlEngine, MessageTextIsBoundedByWholeContributions) {
    std::string filters = "t = m\n[m]\nerror = %f, ':', %l, ': ', %s1, '|', %s2 : %s1 + '-' + %s2 + '-'\n"
                          "warning = %f, ':', %l, '!', %s3 : %s\n";
    Engine e(filters.c_str());
    erlToolLookup = [](void *, const char *w) -> const char * { return strcmp(w, "t") == 0 ? "t" : nullptr; };
    e("t");
    std::string big(1020, 'a');
    // "-" fits after the 1020 characters, capture 2 does not and is left out
    // whole, the last "-" still fits.
    auto r = e("f.c:1: " + big + "|bcdef");
    EXPECT_EQ(r, Result(1, "error \"f.c\" 1 " + big + "--"));
    // An output of a plain %s only is no output: captures 1 to 9 in order,
    // kept from the line before; 2 and 3 no longer fit.
    EXPECT_EQ(e("f.c:2!  three  "), Result(2, "warning \"f.c\" 2 " + big));
    // Blanks at both ends of the text are removed.
    ErlClearCaptures(&e.st);
    EXPECT_EQ(e("f.c:3!  three  "), Result(2, "warning \"f.c\" 3 three"));
}

TEST(ErlEngine, MakeDirectoryLinesFollowEnteringAndLeaving) {
    Engine e("make = m\n[m]\nerror = %f, ':', %l, ': ', %s1 : %s1\n");
    erlToolLookup = [](void *, const char *w) -> const char * { return strcmp(w, "make") == 0 ? "make" : nullptr; };
    e("make -C sub");
    EXPECT_EQ(e("make[1]: Entering directory '/p/sub'").first, 0);
    EXPECT_EQ(e("s.c:1: bad").second, "error \"/p/sub/s.c\" 1 bad");
    e("make[2]: Entering directory \xe2\x80\x98/p/sub/deep\xe2\x80\x99");
    EXPECT_EQ(e("d.c:2: bad").second, "error \"/p/sub/deep/d.c\" 2 bad");
    e("make[2]: Leaving directory '/p/sub/deep'");
    EXPECT_EQ(e("s.c:3: bad").second, "error \"/p/sub/s.c\" 3 bad");
    e("make[1]: Leaving directory '/p/sub'");
    EXPECT_EQ(e("t.c:4: bad").second, "error \"t.c\" 4 bad");
}

TEST(ErlEngine, TheMostSpecificRuleOfTheGroupIsTriedFirst) {
    // make's rule comes first in the group and in the file, and would read
    // "a.c:4" as the file and the column as the line.
    Engine e("make = make_msgs, cc_msgs\n"
             "[make_msgs]\n"
             "warning = %f, ':', %l, ': warning: ', %s1 : %s1\n"
             "none = %s, 'skip ', %s\n"
             "error = %f, ':', %l, ': skip ', %s1 : %s1\n"
             "[cc_msgs]\n"
             "warning = %f, ':', %l, ':', %n, ': warning: ', %s1 : %s1\n"
             "error = %f, ':', %l, ': ', %s1 : %s1\n");
    erlToolLookup = [](void *, const char *w) -> const char * { return strcmp(w, "make") == 0 ? "make" : nullptr; };
    e("make all");
    EXPECT_EQ(e("a.c:4:13: warning: unused"), Result(2, "warning \"a.c\" 4 unused"));
    // Equally specific rules keep the order of the entries.
    EXPECT_EQ(e("a.c:5: warning: unused"), Result(2, "warning \"a.c\" 5 unused"));
    // "none" passes over the less specific rules of its own entry only: the
    // more specific error rule of make_msgs was tried before it, cc_msgs after.
    EXPECT_EQ(e("b.c:6: skip this"), Result(1, "error \"b.c\" 6 this"));
    EXPECT_EQ(e("b.c:7: do skip that"), Result(1, "error \"b.c\" 7 do skip that"));
}

TEST(ErlEngine, LinesNoToolGroupDecidesGoToTheAnyOutputGroup) {
    Engine e("gcc = cc\n"
             "lint = lint\n"
             "any_output = cc, f, mk\n"
             "[cc]\n"
             "error = %f, ':', %l, ': error: ', %s1 : %s1\n"
             "[lint]\n"
             "warning = %f, '(', %l, '): ', %s1 : 'lint: ' + %s1\n"
             "[f]\n"
             "none = %f, ':', %l, ':', %n, ':'\n"
             "error = 'Error: ', %s1 : %s1\n"
             "[mk]\n"
             "xerror = %s, ': *** ', %s1\n");
    erlToolLookup = lookup;
    // Off: nothing is classified before a tool line.
    EXPECT_EQ(e("a.c:3: error: x").first, 0);
    e.st.anyOutput = 1;
    // No command line shown: the messages are read all the same.
    EXPECT_EQ(e("a.c:3: error: x"), Result(1, "error \"a.c\" 3 x"));
    EXPECT_EQ(e("make: *** [all] Error 1"), Result(1, "make: *** [all] Error 1"));
    // A place line, the quoted source, then the message at that place; the
    // place is forgotten once its message is read.
    EXPECT_EQ(e("c.f90:4:9:").first, 0);
    EXPECT_EQ(e("").first, 0);
    EXPECT_EQ(e("    4 |   i = 1 +").first, 0);
    EXPECT_EQ(e("Error: Syntax error"), Result(1, "error \"c.f90\" 4 Syntax error"));
    EXPECT_EQ(e("Error: later").first, 0);
    // The tool's own group wins where it matches; other lines still reach
    // the any_output group.
    e("lint a.c");
    EXPECT_EQ(e("a.c(7): odd"), Result(2, "warning \"a.c\" 7 lint: odd"));
    EXPECT_EQ(e("a.c:8: error: y"), Result(1, "error \"a.c\" 8 y"));
    e("gcc -c a.c");
    EXPECT_EQ(e("make: *** [all] Error 2").first, 1);
    EXPECT_EQ(e("a.c(7): odd").first, 0);
}

// Each line is read once for the texts of the rules, and a rule is tried
// only where all its texts are: texts wherever they stand in the line
// (across the blocks of the scan, at its end, one inside another), many
// rules with many texts and first bytes, texts longer than the scan keeps.
TEST(ErlEngine, RulesAreFoundWhereverTheirTextsStand) {
    std::string filters = "gcc = many\n[many]\n";
    std::vector<std::string> texts;
    // 80 texts with 26 first bytes: more than the scan gives a bit or looks
    // for sixteen bytes at a time.
    for (int i = 0; i < 80; i++) {
        std::string t = std::string(1, char('A' + i % 26)) + "<" + std::to_string(i) + ">";
        texts.push_back(t);
        filters += "error = %f, ':', %l, ' " + t + " ', %s1 : '" + t + "' + %s1\n";
    }
    std::string longText(100, 'x');
    longText += "!";
    filters += "xwarning = 'long ', %s, '" + longText + "'\n";
    filters += "xwarning = %s, 'tail'\n";
    filters += "xwarning = %s, 'ab', %s, 'abcd'\n";
    Engine e(filters.c_str());
    e("gcc -c x.c");
    for (size_t i = 0; i < texts.size(); i += 7)
        for (int pad : {0, 1, 9, 15, 16, 17, 33}) {
            std::string file = std::string(size_t(pad), 'f') + "x.c";
            SCOPED_TRACE(texts[i] + " after " + std::to_string(pad));
            EXPECT_EQ(e(file + ":" + std::to_string(pad + 1) + " " + texts[i] + " said"),
                      Result(1, "error \"" + file + "\" " + std::to_string(pad + 1) + " " + texts[i] + "said"));
        }
    EXPECT_EQ(e("long a" + longText), Result(2, "long a" + longText));
    EXPECT_EQ(e("long a" + longText.substr(0, 80) + "!").first, 0);
    for (int pad : {1, 3, 12, 13, 14, 27})
        EXPECT_EQ(e(std::string(size_t(pad), '-') + "tail").first, 2) << pad;
    EXPECT_EQ(e("xxabxxabcd").first, 2);
    EXPECT_EQ(e("xxabxxabc").first, 0);
}
