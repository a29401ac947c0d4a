// SQL word look-up: every table word is found with its code, and the
// near misses the SQL modules meet are not.
#include "sqlwords.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

namespace {

TEST(SqlWords, EveryWordIsFoundWithItsCode)
{
  const std::set<std::string> statementWords = {"CONNECT", "CREATE", "CURSOR", "DROP",
                                                "FETCH",   "GRANT",  "INSERT", "MANAGE",
                                                "SELECT",  "SET",    "UPDATE"};
  std::set<std::string> seen;
  for (const SqlWord &w : SqlWords) {
    std::string word = w.word;
    // the text need not end after the word
    std::string padded = word + "XYZ";
    const SqlWord *found = is_sql_word(padded.data(), (int)word.size());
    ASSERT_EQ(found, &w) << word;
    EXPECT_EQ(w.code, statementWords.count(word) ? 1 : 0) << word;
    seen.insert(word);
  }
  EXPECT_EQ(seen.size(), 435u);
  for (const std::string &w : statementWords)
    EXPECT_TRUE(seen.count(w)) << w;
}

TEST(SqlWords, MissesAndEdgeWords)
{
  struct Case {
    const char *text;
    int code; // -1: not found
  } cases[] = {
    {"SELECT", 1},      {"FROM", 0},     {"select", -1},   {"Select", -1},
    {"VARCHAR2", 0},    {"BASE_TABLE", 0}, {"VARCHAR3", -1}, {"SQL#", -1},
    {"SQL$", -1},       {"SELECTS", -1}, {"SEL", -1},      {"S", -1},
    {"", -1},           {"TO", 0},       {"STATEMENT_ID", 0}, {"ARITH_OVERFLOW", 0},
    {"NUMERIC_TRUNCATION", 0}, // 18 characters, the longest
  };
  for (const Case &c : cases) {
    const SqlWord *w = is_sql_word(c.text, (int)strlen(c.text));
    if (c.code < 0)
      EXPECT_EQ(w, nullptr) << c.text;
    else {
      ASSERT_NE(w, nullptr) << c.text;
      EXPECT_STREQ(w->word, c.text);
      EXPECT_EQ(w->code, c.code) << c.text;
    }
  }
  // 19 characters are refused before any is read (under ASan a read past
  // this 3-byte buffer would be reported)
  char shortText[3] = {'S', 'E', 'L'};
  EXPECT_EQ(is_sql_word(shortText, 19), nullptr);
  EXPECT_EQ(is_sql_word(nullptr, 4), nullptr);
}

} // namespace
