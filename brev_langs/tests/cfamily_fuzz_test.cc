// The C-family modules under mutated samples (see lang_fuzz_support.h).
#include "lang_fuzz_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> samplesOf(const char *folder)
{
  // The path starts from the configured source directory, so the samples are found whatever the
  // working directory is.
  return FuzzSamplesIn((std::filesystem::path(TARVEL_TEST_SOURCE_DIR) / folder).string());
}

TEST(CFamilyFuzz, MutatedSamplesColourOutlineAndNavigate)
{
  struct {
    const char *key, *folder;
  } const groups[] = {{"C", "C"},       {"C-like", "C"}, {"C++", "C++"},
                      {"objc", "objc"}, {"lex", "lex"},  {"proc", "proc"}};
  for (const auto &g : groups) {
    const ParserDescription *d = Language(g.key);
    // A failed ASSERT leaves the whole test, so the later groups do not run; the EXPECT below lets
    // them go on.
    ASSERT_NE(d, nullptr) << g.key;
    std::vector<std::string> samples = samplesOf(g.folder);
    ASSERT_FALSE(samples.empty()) << g.folder;
    EXPECT_EQ(FuzzLanguage(d, samples, 29), "") << g.key;
  }
}

} // namespace
