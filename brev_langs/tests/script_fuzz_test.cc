// Fuzzing of the script language modules: their golden samples mutated
// (byte flips, cuts, deep nesting, lines longer than a read, NUL bytes,
// unclosed strings, comments and here-documents) are coloured, outlined and
// navigated with a fixed seed, and edits on them agree with a fresh
// colouring.  Run under the sanitizers, a crash or a report is the failure.
#include "lang_fuzz_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> samplesOf(const char *key)
{
  return FuzzSamplesIn((std::filesystem::path(TARVEL_TEST_SOURCE_DIR) / key).string());
}

TEST(ScriptModulesFuzz, MutatedSamplesColourOutlineAndNavigate)
{
  FuzzOptions o;
  o.openers = {"{",       "(",      "[",      "\"",      "'",        "`",       "#",        "\\",
               "<<EOF\n", "<<<X\n", "$((",    "${",      "do\n",     "if x\n",  "then\n",   "case x in\n",
               "sub a {", "q{",     "s{",     "=begin\n", "=head1\n", "<?php ",  "<% ",      "<script language=javascript>",
               "<!--",    "--",     "proc p {", "class A\n", "def m\n", "foreach x (", "switch (x)\n", "/*"};
  o.rounds = 4;
  o.editSteps = 2;
  for (const char *key : {"sh", "csh", "perl", "html", "ruby", "eruby", "tcltk", "sgml", "asp"}) {
    SCOPED_TRACE(key);
    const ParserDescription *d = Language(key);
    ASSERT_NE(d, nullptr);
    for (unsigned seed : {1u, 2u})
      EXPECT_EQ(FuzzLanguage(d, samplesOf(key), seed, o), "");
  }
}

} // namespace
