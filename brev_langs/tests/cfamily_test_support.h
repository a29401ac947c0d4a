// Table checks of coloured texts for the C-family module tests: a case is
// a text in a language and the pieces its dump must hold.
#pragma once

#include "lang_test_support.h"

#include <gtest/gtest.h>

struct DumpCase {
  const char *text;
  // "N|piece": line N of the dump holds piece; "!N|piece": it does not;
  // "!piece": no line holds it; any other string: some line of the dump
  // equals it ("func NAME A-B tT")
  std::vector<std::string> expect;
};

inline void CheckDumpCases(const char *key, const std::vector<DumpCase> &cases)
{
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr) << key;
  for (const DumpCase &c : cases) {
    LanguageDoc doc(c.text, d);
    std::string dump = DumpColouredDocument(doc.doc);
    std::vector<std::string> lines = SplitDumpLines(dump);
    for (const std::string &e : c.expect) {
      size_t bar = e.find('|');
      bool negate = !e.empty() && e[0] == '!';
      if (bar != std::string::npos && bar > 0 && isdigit((unsigned char)e[negate ? 1 : 0])) {
        size_t n = std::stoul(e.substr(negate ? 1 : 0, bar));
        std::string piece = e.substr(bar + 1);
        ASSERT_LE(n, lines.size()) << key << ": " << c.text;
        bool has = lines[n - 1].find(piece) != std::string::npos;
        EXPECT_EQ(has, !negate) << key << ": line " << n << (negate ? " holds " : " lacks ") << piece
                                << "\n" << dump;
      } else if (negate) {
        EXPECT_EQ(dump.find(e.substr(1)), std::string::npos) << key << ": " << e.substr(1) << " in\n" << dump;
      } else {
        bool found = false;
        for (const std::string &l : lines)
          found |= l == e;
        EXPECT_TRUE(found) << key << ": no line " << e << "\n" << dump;
      }
    }
  }
}

// Each case's text edited at random, coloured after each edit: the same as
// a fresh colouring of the edited text.
inline void CheckEditsColourAsFresh(const char *key, const std::vector<DumpCase> &cases)
{
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr) << key;
  for (const DumpCase &c : cases)
    EXPECT_EQ(DifferentialEdits(d, c.text, nullptr, 7, 20), "") << key << ": " << c.text;
}
