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
#include "widget/doc_private.h"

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

// The dumps of the samples in a full run, made before any test runs when
// the golden test is to run: the modules number here-document terminators
// in one table of the process, in the order they first meet them, so that
// dumps made after other tests' texts would differ from a fresh process's.
// A dump is empty for a folder whose key no module has.
struct SampleDumps : testing::Environment {
  static std::vector<std::string> &dumps()
  {
    static std::vector<std::string> d;
    return d;
  }
  void SetUp() override
  {
    const testing::UnitTest *u = testing::UnitTest::GetInstance();
    bool wanted = false;
    for (int i = 0; i < u->total_test_suite_count(); i++) {
      const testing::TestSuite *suite = u->GetTestSuite(i);
      for (int j = 0; j < suite->total_test_count(); j++)
        wanted |= suite->GetTestInfo(j)->should_run() && std::string(suite->name()) == "LanguageSamples" &&
                  std::string(suite->GetTestInfo(j)->name()) == "EverySampleMatchesItsGoldenFile";
    }
    if (!wanted)
      return;
    for (const Sample &s : samples()) {
      const ParserDescription *d = Language(s.key.c_str());
      std::string keywords = s.keywords, got;
      if (d) {
        TestView view;
        view.s.contextOutlining = 1;
        BeditorDoc *doc = DocFromText(readFile(s.path), &view, 7); // small chunks on purpose
        BeditorSetLanguage(doc, d, keywords.empty() ? nullptr : keywords.data());
        BeditorColourDocument(doc, &view);
        got = DumpColouredDocument(doc);
        BeditorDetachView(doc, &view);
      }
      dumps().push_back(got);
    }
  }
};
testing::Environment *const sampleDumps = testing::AddGlobalTestEnvironment(new SampleDumps);

TEST(LanguageSamples, EverySampleMatchesItsGoldenFile)
{
  bool update = getenv("TARVEL_UPDATE_GOLDEN") != nullptr;
  std::vector<Sample> all = samples();
  ASSERT_FALSE(all.empty());
  ASSERT_EQ(SampleDumps::dumps().size(), all.size());
  for (size_t k = 0; k < all.size(); k++) {
    const Sample &s = all[k];
    SCOPED_TRACE(s.key + "/" + s.path.filename().string());
    ASSERT_NE(Language(s.key.c_str()), nullptr) << "no language module with the key of folder " << s.key;
    const std::string &got = SampleDumps::dumps()[k];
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
// whose "key/name" contains TEXT (--gtest_filter picks the folders).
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

// One test per language folder, so that a slow or failing module shows by
// its name and the folders run side by side.
class LanguageEdits : public testing::TestWithParam<std::string> {};

TEST_P(LanguageEdits, RandomEditsColourAsAFreshColouring)
{
  DiffRun run = diffRun();
  for (const Sample &s : samples()) {
    std::string name = s.key + "/" + s.path.filename().string();
    if (s.key != GetParam() || name.find(run.sample) == std::string::npos)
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

// Edits that longer random runs found leaving an incremental colouring
// different from a fresh one: each text is coloured, line `line` gets the
// new text, and the incremental colouring must match a fresh one (records,
// ends, names and line information included).
struct EditCase {
  const char *key, *text;
  int line;
  const char *now, *what;
};

const EditCase editCases[] = {
  // a second definition on the head line of a function names the same
  // record: it must not end that record on the line above
  {"sh", "# x\nf() {\n  echo\n  echo\n  echo\ng() {\n  echo\n}\n", 2, "f() {h() {", "two definitions on one line"},
  // a method head that loses its name: the record has none, not the old one
  {"ruby", "x = 1\ndef show\nend\n", 2, "def ", "method name cut"},
  {"eruby", "<p>\n<% def show %>\n<% end %>\n", 2, "<% def ", "method name cut in a page"},
  // a unit's IS/AS taken away or added: the lines below depend on it
  {"plsql", "/\nTYPE BODY point_t AS\n  MEMBER FUNCTION norm RETURN NUMBER IS\n  BEGIN\n    RETURN 0;\n  END;\nEND;\n",
   2, "TYPE BODY point_t", "AS removed from a type body head"},
  {"plsql", "/\nPROCEDURE p\n  (a NUMBER)\nIS\nBEGIN\n  NULL;\nEND;\n", 4, "X", "IS removed below the head"},
  // two definitions of one line's record: it ends where its last entry
  // leaves the stack, not where the first does
  {"rebol", "x: 1\ny: 1\narea:  make object! func [r [number!]] [r * r * pi]\nz: 3\n", 2, "y: 2",
   "object and function on one line"},
  // a unit or module head that loses its name, or a method head its
  // parameter list: the record begun on that line has no name (nor the
  // type its old head gave it), not the one an earlier pass found there
  {"ada", "package body Stacks is\n   procedure Push (S : Stack) is\n   begin\n      null;\n   end Push;\nend Stacks;\n",
   2, "   procedure;", "procedure name cut"},
  {"ada", "package body Stacks is\n   procedure Push (S : Stack) is\n   begin\n      null;\n   end Push;\nend Stacks;\n",
   2, "   procedure (S : Stack) is", "procedure name cut before the parameters"},
  {"ada", "package body Stacks is\n   procedure Forward_Only;\nend Stacks;\n", 2, "   procedure :  Forward_Only;",
   "colon before the procedure name"},
  {"ada", "task body Worker is\nbegin\n   accept Start do\n      null;\n   end Start;\nend Worker;\n", 3,
   "   accept+\" Start do", "entry name hidden in a string"},
  {"idl", "module Bank {\n  interface A {\n  };\n};\n", 1, "module {", "module name cut"},
  {"idl", "module Bank {\n  interface A {\n  };\n};\n", 1, "module  /* a b Bank {", "module name after a slash"},
  {"java", "class Shapes {\n    public static int area(int w,\n    }\n    public static int area(int w,\n        for (;;) {\n}\n",
   4, "    public static intw,", "method head without its parameter list"},
};

TEST(LanguageSamples, EditsOnceFoundByRandomRunsColourAsAFreshColouring)
{
  for (const EditCase &c : editCases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.what);
    const ParserDescription *d = Language(c.key);
    ASSERT_NE(d, nullptr);
    LanguageDoc doc(c.text, d);
    ASSERT_EQ(CompareWithFreshColouring(doc.doc, d, nullptr), "");
    EditLine(doc.doc, &doc.view, c.line, c.now);
    EXPECT_EQ(CompareWithFreshColouring(doc.doc, d, nullptr), "") << "text:\n" << DocText(doc.doc);
  }
}

// A long document shows its first page before the rest is coloured: the
// full run stops after some line and goes on later in slices.  However it
// is cut, the result must be that of one run, and changes made to the
// lines before the rest was coloured must colour as on a document coloured
// at once (the module numbers its records by line).
struct StoppedRun {
  BeditorDoc *doc;
  TestView view;
  StoppedRun(const Sample &s, std::string &keywords, int first)
  {
    view.s.contextOutlining = 1;
    doc = DocFromText(readFile(s.path), &view);
    BeditorSetLanguage(doc, Language(s.key.c_str()), keywords.empty() ? nullptr : keywords.data());
    BeditorColourDocumentUpTo(doc, &view, first);
  }
  ~StoppedRun() { BeditorDetachView(doc, &view); }
};

TEST(LanguageSamples, AFullRunStoppedPartWayColoursAsOneRun)
{
  struct Cut {
    int first, slice; // 0: the rest coloured by whoever asks the module next
  } cuts[] = {{1, 1}, {2, 3}, {5, 40}, {3, 0}};
  for (const Sample &s : samples()) {
    SCOPED_TRACE(s.key + "/" + s.path.filename().string());
    std::string keywords = s.keywords;
    StoppedRun whole(s, keywords, 1 << 30);
    ASSERT_EQ(BeditorColourFront(whole.doc), 0);
    std::string want = DumpColouredDocument(whole.doc);
    int lines = BeditorLineCount(whole.doc);
    for (const Cut &c : cuts) {
      SCOPED_TRACE("stopped after line " + std::to_string(c.first) + ", slices of " + std::to_string(c.slice));
      StoppedRun run(s, keywords, c.first);
      EXPECT_EQ(BeditorColourFront(run.doc), c.first < lines ? c.first + 1 : 0);
      int slices = 0;
      while (c.slice && BeditorColourSlice(run.doc, &run.view, c.slice))
        slices++;
      if (c.slice) {
        EXPECT_LE(slices, lines / c.slice + 1);
      }
      EXPECT_EQ(FirstDumpDifference(DumpColouredDocument(run.doc), want), "");
      EXPECT_EQ(BeditorColourFront(run.doc), 0);
    }
  }
}

TEST(LanguageSamples, ChangesBeforeAStoppedRunEndsColourAsOnAColouredDocument)
{
  for (const Sample &s : samples()) {
    std::string keywords = s.keywords;
    const ParserDescription *d = Language(s.key.c_str());
    for (int edit = 0; edit < 6; edit++) {
      StoppedRun run(s, keywords, 0);
      int lines = BeditorLineCount(run.doc);
      if (lines < 6)
        break;
      // stopped a third of the way; lines changed above and below that
      BeditorColourDocumentUpTo(run.doc, &run.view, lines / 3);
      int front = BeditorColourFront(run.doc);
      ASSERT_GT(front, 1);
      int n = edit < 3 ? front / 2 : front + (lines - front) / 2;
      SCOPED_TRACE(s.key + "/" + s.path.filename().string() + ": edit " + std::to_string(edit) + " at line " +
                   std::to_string(n) + ", coloured up to " + std::to_string(front - 1));
      BeditorLine *l = GetLineByNumber(run.doc, n);
      BeditorLine *far = GetLineByNumber(run.doc, lines / 2 + 1);
      std::string other(far->text, far->length), old(l->text, l->length);
      switch (edit % 3) {
      case 0: // the line keeps the second half of its text, handed over where it lies
        BeditorSetLineText(run.doc, l, l->text + old.size() / 2, old.size() - old.size() / 2);
        EXPECT_EQ(std::string(l->text, l->length), old.substr(old.size() / 2));
        RecolourFrom(run.doc, &run.view, l);
        break;
      case 1:
        RecolourFrom(run.doc, &run.view, BeditorNewLineBytes(run.doc, other.data(), other.size(), l));
        break;
      default:
        BeditorFreeLine(run.doc, l);
        RecolourFrom(run.doc, &run.view, GetLineByNumber(run.doc, n));
        break;
      }
      EXPECT_EQ(BeditorColourFront(run.doc), 0);
      EXPECT_EQ(CompareWithFreshColouring(run.doc, d, keywords.empty() ? nullptr : keywords.data()), "");
    }
  }
}

// Packs every block of a document but the first and the last, as a pass far
// from every view does, and has the module give the memory of the states
// packed away back at once; returns the number that keep their lines'
// states as the module's bytes.
int packAllBlocks(BeditorDoc *doc)
{
  int n = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    if (b != doc->first && b->next && BeditorPackBlockAway(doc, b))
      n += b->packedStates != nullptr;
  if (doc->statePacking && doc->statePacking->trimStates)
    doc->statePacking->trimStates(1);
  return n;
}

// Every module's line states go into packed blocks as bytes and come back
// equal.  Each language's samples, joined into a text of many blocks, dump
// as before once packed and read back; an incremental run over the first
// lines while the others are packed (its end frees the records that no state
// names) keeps the records that only packed states name; an edit in a
// packed block then colours as a fresh colouring of the text.
TEST(LanguageSamples, StatesComeBackFromPackedBlocksInEveryLanguage)
{
  std::map<std::string, std::string> texts, keywords;
  for (const Sample &s : samples()) {
    std::string t = readFile(s.path);
    if (!t.empty() && t.back() != '\n')
      t += '\n';
    texts[s.key] += t;
    keywords[s.key] = s.keywords;
  }
  for (const auto &[key, joined] : texts) {
    SCOPED_TRACE(key);
    const ParserDescription *d = Language(key.c_str());
    ASSERT_NE(d, nullptr);
    std::string text;
    while (std::count(text.begin(), text.end(), '\n') < 1200)
      text += joined;
    std::string kw = keywords[key];
    char *parameters = kw.empty() ? nullptr : kw.data();
    LanguageDoc doc(text, d, parameters);
    std::string dump = DumpColouredDocument(doc.doc);

    int packed = packAllBlocks(doc.doc);
    if (key != "makefile") { // its lines keep states of its own kind, left as they are
      EXPECT_GT(packed, 4) << "states kept as bytes";
    }
    RecolourFrom(doc.doc, &doc.view, GetLineByNumber(doc.doc, 2));
    EXPECT_EQ(FirstDumpDifference(DumpColouredDocument(doc.doc), dump), "");

    packAllBlocks(doc.doc);
    int n = BeditorLineCount(doc.doc) / 2;
    ASSERT_TRUE(LinePacked(doc.doc, n));
    std::vector<std::string> lines = DocLines(doc.doc);
    BeditorLine *l = GetLineByNumber(doc.doc, n);
    BeditorSetLineText(doc.doc, l, lines[(size_t)n - 3].data(), lines[(size_t)n - 3].size());
    RecolourFrom(doc.doc, &doc.view, l);
    EXPECT_EQ(CompareWithFreshColouring(doc.doc, d, parameters), "");
  }
}

// The store's edits, each made after every block but the first and the last
// was packed: an edit unpacks what it reaches, and the module reads the
// states of packed lines made again.
struct PackingEdits : StoreEdits {
  using StoreEdits::StoreEdits;
  void replace(int n, const std::string &now) override
  {
    packAllBlocks(d.doc);
    StoreEdits::replace(n, now);
  }
  void insert(int after, const std::string &now) override
  {
    packAllBlocks(d.doc);
    StoreEdits::insert(after, now);
  }
  void remove(int n) override
  {
    packAllBlocks(d.doc);
    StoreEdits::remove(n);
  }
};

// Random edits among packed blocks colour as a fresh colouring, in modules
// with different kinds of scope stacks (braces, indentation, classes and
// methods, shell functions).
TEST(LanguageSamples, RandomEditsAmongPackedBlocksColourAsAFreshColouring)
{
  for (const char *key : {"C", "python", "java", "sh"}) {
    SCOPED_TRACE(key);
    std::string joined, text;
    for (const Sample &s : samples())
      if (s.key == key)
        joined += readFile(s.path) + "\n";
    while (std::count(text.begin(), text.end(), '\n') < 1200)
      text += joined;
    PackingEdits path(text, Language(key), nullptr);
    EXPECT_EQ(DifferentialEdits(path, 1, 25), "");
  }
}

} // namespace
