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

#include <cstdlib>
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

// The random-edit run: seeds 1-3 with 60 edits each, unless the environment
// asks for a longer one: TARVEL_DIFF_SEEDS="FIRST-LAST" (or one seed),
// TARVEL_DIFF_STEPS=N, and TARVEL_DIFF_SAMPLE=TEXT to run only the samples
// whose "key/name" contains TEXT.
struct DiffRun {
  unsigned first = 1, last = 3;
  int steps = 60;
  std::string sample;
};

DiffRun diffRun()
{
  DiffRun r;
  if (const char *s = getenv("TARVEL_DIFF_SEEDS")) {
    char *end;
    r.first = r.last = (unsigned)strtoul(s, &end, 10);
    if (*end == '-')
      r.last = (unsigned)strtoul(end + 1, nullptr, 10);
  }
  if (const char *s = getenv("TARVEL_DIFF_STEPS"))
    r.steps = atoi(s);
  if (const char *s = getenv("TARVEL_DIFF_SAMPLE"))
    r.sample = s;
  return r;
}

TEST(LanguageSamples, RandomEditsColourAsAFreshColouring)
{
  DiffRun run = diffRun();
  for (const Sample &s : samples()) {
    std::string name = s.key + "/" + s.path.filename().string();
    if (name.find(run.sample) == std::string::npos)
      continue;
    SCOPED_TRACE(name);
    const ParserDescription *d = Language(s.key.c_str());
    ASSERT_NE(d, nullptr);
    std::string keywords = s.keywords;
    std::string text = readFile(s.path);
    for (unsigned seed = run.first; seed <= run.last; seed++)
      EXPECT_EQ(DifferentialEdits(d, text, keywords.empty() ? nullptr : keywords.data(), seed, run.steps), "")
        << "seed " << seed;
  }
}

} // namespace
