// The C-family modules under mutated samples (see lang_fuzz_support.h).
#include "lang_fuzz_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> samplesOf(const char *folder)
{
  std::vector<std::string> out;
  for (const auto &f : std::filesystem::directory_iterator(std::string(TARVEL_TEST_SOURCE_DIR) + "/" + folder))
    if (f.path().extension() != ".golden") {
      std::ifstream in(f.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CFamilyFuzz, MutatedSamplesColourOutlineAndNavigate)
{
  struct {
    const char *key, *folder;
  } const groups[] = {{"C", "C"},       {"C-like", "C"}, {"C++", "C++"},
                      {"objc", "objc"}, {"lex", "lex"},  {"proc", "proc"}};
  for (const auto &g : groups) {
    const ParserDescription *d = Language(g.key);
    ASSERT_NE(d, nullptr) << g.key;
    std::vector<std::string> samples = samplesOf(g.folder);
    ASSERT_FALSE(samples.empty()) << g.folder;
    EXPECT_EQ(FuzzLanguage(d, samples, 29), "") << g.key;
  }
}

} // namespace
