// The filters file reader: the grammar, the tables it builds and every
// message it gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "erl.h"

namespace {

// Reads TEXT as the file "f"; "" on success, else the message.
std::string read(const std::string &text) {
    ErlFreeFilters();
    char *msg = ErlReadFiltersText(text.c_str(), "f");
    std::string r = msg ? msg : "";
    free(msg);
    return r;
}

const ErlGroup *group(const char *name) {
    for (int i = 0; i < erlGroupCount; i++)
        if (std::string(erlGroups[i].name) == name)
            return &erlGroups[i];
    return nullptr;
}

const std::string header = "gcc = cc\n[cc]\n";

}  // namespace

TEST(ErlRead, EveryErrorIsReportedWithItsLineAndTheFirstOneWins) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "f (1) : ERL error - syntax error"},
        {"# only a comment\n\n", "f (3) : ERL error - syntax error"},
        {"gcc = cc\n", "f (2) : ERL error - syntax error"},            // no section header
        {"gcc = cc\n[cc]\n", "f (3) : ERL error - syntax error"},      // ends after the header
        {"gcc = cc\n[cc]\nerror = ''\n", "f (3) : ERL error - syntax error"},
        {"gcc = cc\r\n[cc]\nerror = %f\n", "f (1) : ERL error - syntax error"},
        {"gcc = cc\n[cc]\nfatal = %f, ':', %l\n", "f (3) : ERL error - Invalid error type"},
        {"gcc = cc\n[cc]\nerror = %s1, %f\nwarning = %q\n",
         "f (3) : ERL error - Comments and filenames must be separated"},
        {"gcc = cc\n[cc]\nerror = %f, ':', %l : '\\n'\n", "f (3) : ERL error - syntax error"},
        {"gcc = 1cc\n[cc]\nerror = %f\n", "f (1) : ERL error - syntax error"},
        {"gcc = cc,\n[cc]\nerror = %f\n", "f (2) : ERL error - syntax error"},
        {"gcc = cc\n[cc]\nerror = 'unterminated\n", "f (3) : ERL error - syntax error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(c.text), c.message) << c.text;
    ErlFreeFilters();
    char *msg = ErlReadFilters("/nonexistent/tarvel.filters");
    EXPECT_STREQ(msg, "/nonexistent/tarvel.filters : File not found");
    free(msg);
}

TEST(ErlRead, TablesHoldGroupsEntriesAndSharedRules) {
    ASSERT_EQ(read("# GNU compiler\n"
                   "gcc = cc_msgs, cc_more\n"
                   "g++ = cc_msgs\n"
                   "[cc_msgs]\n"
                   "none = 'In file included from ', %s\n"
                   "warning = %f, ':', %l, ': warning: ', %s1\n"
                   "error = %f, \":\", %l, ': ', %s1 : 'error: ' + %s1\n"
                   "[cc_more]\n"
                   "error = 'Error in file ', %f, ', line ', %l, ':', '\\n', '    ', %s1\n"
                   "[unused]\n"
                   "xwarning = %s3 : %s + 'x'\n"),
              "");
    ASSERT_EQ(erlGroupCount, 2);
    const ErlGroup *gcc = group("gcc"), *gpp = group("g++");
    ASSERT_TRUE(gcc && gpp);
    ASSERT_EQ(gcc->entryCount, 2);
    ASSERT_EQ(gcc->entries[0].ruleCount, 3);
    ASSERT_EQ(gpp->entries[0].ruleCount, 3);
    // The same entry name in two groups: the same rule records.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(gcc->entries[0].rules[i], gpp->entries[0].rules[i]);
    const ErlRule *w = gcc->entries[0].rules[1];
    EXPECT_STREQ(w->type, "warning");
    ASSERT_EQ(w->patternCount, 5);
    EXPECT_EQ(w->pattern[0].kind, ErlFileName);
    EXPECT_STREQ(w->pattern[1].text, ":");
    EXPECT_EQ(w->pattern[2].kind, ErlLineNumber);
    EXPECT_STREQ(w->pattern[3].text, ": warning: ");
    EXPECT_EQ(w->pattern[4].capture, 1);
    EXPECT_EQ(w->outputCount, 0);
    const ErlRule *e = gcc->entries[0].rules[2];
    ASSERT_EQ(e->outputCount, 2);
    EXPECT_STREQ(e->output[0].text, "error: ");
    EXPECT_EQ(e->output[1].capture, 1);
    const ErlRule *two = gcc->entries[1].rules[0];
    EXPECT_EQ(two->lineCount, 1);
    EXPECT_EQ(two->pattern[5].kind, ErlNewline);
    // A section no entry carries: the rule is built (and never used); the
    // plain %s of its output is dropped.
    EXPECT_EQ(erlRuleCount, 5);
    ErlFreeFilters();
}

TEST(ErlRead, StringAfterFileNameIsDroppedAndReadingGoesOn) {
    EXPECT_EQ(read(header + "error = %s1, %f\nwarning = %f, ':', %l, ' ', %s\n"),
              "f (3) : ERL error - Comments and filenames must be separated");
    const ErlGroup *g = group("gcc");
    ASSERT_EQ(g->entries[0].ruleCount, 2);
    EXPECT_EQ(g->entries[0].rules[0]->patternCount, 1);
    EXPECT_EQ(g->entries[0].rules[0]->pattern[0].kind, ErlString);
    EXPECT_EQ(g->entries[0].rules[1]->patternCount, 5);
    ErlFreeFilters();
}

TEST(ErlRead, LimitsOfItemsAndOfTheParserStack) {
    // Items past 30 patterns and 10 outputs are left out without a message.
    std::string rule = "error = %f";
    for (int i = 0; i < 40; i++)
        rule += ", 'x'";
    rule += " : 'a'";
    for (int i = 0; i < 14; i++)
        rule += " + 'b'";
    ASSERT_EQ(read(header + rule + "\n"), "");
    EXPECT_EQ(erlGroups[0].entries[0].rules[0]->patternCount, 30);
    EXPECT_EQ(erlGroups[0].entries[0].rules[0]->outputCount, 10);

    // An entry holds at most 127 rules.
    std::string many = header;
    for (int i = 0; i < 128; i++)
        many += "error = %f\n";
    EXPECT_EQ(read(many), "f (130) : ERL error - Too many rules");

    // 495 headers and rules after the first header fit when the last rule
    // has one pattern item, 437 when it has 30; one more overflows. (The
    // rules belong to no entry.)
    auto file = [](int items, int lastItems) {
        std::string t = "gcc = cc\n[unused]\n";
        for (int i = 0; i < items - 1; i++)
            t += "error = %f\n";
        t += "error = %f";
        for (int i = 1; i < lastItems; i++)
            t += ", 'x'";
        return t + "\n";
    };
    EXPECT_EQ(read(file(495, 1)), "");
    EXPECT_EQ(read(file(496, 1)), "f (498) : ERL error - yacc stack overflow");
    EXPECT_EQ(read(file(437, 30)), "");
    EXPECT_EQ(read(file(438, 30)), "f (440) : ERL error - yacc stack overflow");

    // A token over 8191 characters is refused by name.
    EXPECT_EQ(read(header + "error = '" + std::string(9000, 'a') + "'\n"), "f (3) : ERL error - Token too long");
    ErlFreeFilters();
}

TEST(ErlRead, InstalledFiltersFileReadsWithoutError) {
    std::string path = std::string(TARVEL_TEST_ROOT) + "/tarvel.filters";
    ErlFreeFilters();
    char *msg = ErlReadFilters(path.c_str());
    EXPECT_EQ(msg, nullptr) << msg;
    free(msg);
    for (const char *tool : {"gcc", "g++", "clang", "gfortran", "make", "flex", "bison", "javac"})
        EXPECT_NE(group(tool), nullptr) << tool;
    ErlFreeFilters();
}
