// The Makefile, Config, PL/SQL, TeX, Rexx, Prolog, Interactive Data
// Language, Rebol and 4GL modules under mutated samples (see
// lang_fuzz_support.h).
#include "lang_fuzz_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> samplesOf(const char *folder)
{
  return FuzzSamplesIn(std::string(TARVEL_TEST_SOURCE_DIR) + "/" + folder);
}

// Each language's samples mutated with a fixed seed: no crash, no
// sanitizer report, and incremental colouring equal to a fresh one.
void fuzz(const char *key)
{
  FuzzOptions o;
  // openers of these languages besides the shared ones
  for (const char *s : {"\t", "all: ", "X = ", "\techo \"", "\\\n", "# DO NOT DELETE\n", "BEGIN\n",
                        "IF x THEN\n", "LOOP ", "PROCEDURE p IS ", "PACKAGE BODY k IS\n", "END;\n",
                        "$", "$$", "\\begin{verbatim}", "\\end{verbatim}", "\\", "do\n", "end\n",
                        "if a then\n", "else\n", "::method m\n", "l: procedure\n", "p :- ", ".\n",
                        "( ", "pro a\n", "begin\n", "case x of\n", "endcase\n", "$\n",
                        "f: func [", "make object! [", "]", "{", "<p ", "function f()\n",
                        "end function\n"})
    o.openers.push_back(s);
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr) << key;
  std::vector<std::string> samples = samplesOf(key);
  ASSERT_FALSE(samples.empty()) << key;
  EXPECT_EQ(FuzzLanguage(d, samples, 43, o), "") << key;
}

TEST(Lang4Fuzz, Makefile) { fuzz("makefile"); }
TEST(Lang4Fuzz, Config) { fuzz("conf"); }
TEST(Lang4Fuzz, PLSQL) { fuzz("plsql"); }
TEST(Lang4Fuzz, TeX) { fuzz("tex"); }
TEST(Lang4Fuzz, Rexx) { fuzz("rexx"); }
TEST(Lang4Fuzz, Prolog) { fuzz("pl"); }
TEST(Lang4Fuzz, InteractiveDataLanguage) { fuzz("pro"); }
TEST(Lang4Fuzz, Rebol) { fuzz("rebol"); }
TEST(Lang4Fuzz, Informix4GL) { fuzz("informix4gl"); }

} // namespace
