// Sample texts of every language module, one folder per language key under
// tests/ (tests/python/*.py, ...).  Each sample is coloured in a full run
// through the plug-in's table and its classes, levels, per-line states, line
// information and function records are compared line by line with
// SAMPLE.golden beside it; then random edits on the sample, each coloured
// incrementally, must agree with a fresh colouring of the same text.  A new
// case is a new sample file, a new language a new folder.  A file named
// "user_keywords" in a folder gives the parser parameter string (the user's
// keywords) of its samples.  TARVEL_UPDATE_GOLDEN=1 writes the golden files
// (review them!).
#include "lang_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const char KeywordsFile[] = "user_keywords";

std::string readFile(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Sample {
  std::string key;
  fs::path path;
  std::string keywords; // parameter string, empty for none
};

// Every sample of every language folder, in a stable order.
std::vector<Sample> samples()
{
  std::vector<Sample> out;
  for (const auto &dir : fs::directory_iterator(TARVEL_TEST_SOURCE_DIR)) {
    if (!dir.is_directory())
      continue;
    std::string keywords;
    if (fs::exists(dir.path() / KeywordsFile)) {
      std::istringstream in(readFile(dir.path() / KeywordsFile));
      std::getline(in, keywords);
    }
    for (const auto &f : fs::directory_iterator(dir.path()))
      if (f.is_regular_file() && f.path().extension() != ".golden" && f.path().filename() != KeywordsFile)
        out.push_back({dir.path().filename().string(), f.path(), keywords});
  }
  std::sort(out.begin(), out.end(), [](const Sample &a, const Sample &b) { return a.path < b.path; });
  return out;
}

TEST(LanguageSamples, EverySampleMatchesItsGoldenFile)
{
  bool update = getenv("TARVEL_UPDATE_GOLDEN") != nullptr;
  std::vector<Sample> all = samples();
  ASSERT_FALSE(all.empty());
  for (const Sample &s : all) {
    SCOPED_TRACE(s.key + "/" + s.path.filename().string());
    const ParserDescription *d = Language(s.key.c_str());
    ASSERT_NE(d, nullptr) << "no language module with the key of folder " << s.key;
    std::string keywords = s.keywords;
    TestView view;
    view.s.contextOutlining = 1;
    BeditorDoc *doc = DocFromText(readFile(s.path), &view, 7); // small chunks on purpose
    BeditorSetLanguage(doc, d, keywords.empty() ? nullptr : keywords.data());
    BeditorColourDocument(doc, &view);
    std::string got = DumpColouredDocument(doc);
    BeditorDetachView(doc, &view);
    fs::path golden = s.path.string() + ".golden";
    if (update)
      std::ofstream(golden, std::ios::binary) << got;
    ASSERT_TRUE(fs::exists(golden)) << "no golden file " << golden << " (TARVEL_UPDATE_GOLDEN=1 writes it)";
    std::vector<std::string> want = SplitDumpLines(readFile(golden)), have = SplitDumpLines(got);
    for (size_t i = 0; i < std::max(want.size(), have.size()); i++)
      EXPECT_EQ(i < want.size() ? want[i] : "<none>", i < have.size() ? have[i] : "<none>")
        << "golden line " << i + 1;
  }
}

// One test per language folder, so that a slow or failing module shows by
// its name and the folders run side by side.
class LanguageEdits : public testing::TestWithParam<std::string> {};

TEST_P(LanguageEdits, RandomEditsColourAsAFreshColouring)
{
  for (const Sample &s : samples()) {
    if (s.key != GetParam())
      continue;
    SCOPED_TRACE(s.key + "/" + s.path.filename().string());
    const ParserDescription *d = Language(s.key.c_str());
    ASSERT_NE(d, nullptr);
    std::string keywords = s.keywords;
    std::string text = readFile(s.path);
    for (unsigned seed : {1u, 2u, 3u})
      EXPECT_EQ(DifferentialEdits(d, text, keywords.empty() ? nullptr : keywords.data(), seed, 60), "")
        << "seed " << seed;
  }
}

std::vector<std::string> sampleKeys()
{
  std::vector<std::string> keys;
  for (const Sample &s : samples())
    if (keys.empty() || keys.back() != s.key)
      keys.push_back(s.key);
  return keys;
}

// Test names allow letters, digits and '_' only: "C++" becomes "C__".
std::string keyTestName(const testing::TestParamInfo<std::string> &info)
{
  std::string name = info.param;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Folders, LanguageEdits, testing::ValuesIn(sampleKeys()), keyTestName);

} // namespace
