// Golden files of the Python module: every sample tests/python/NAME.py is
// coloured in a full run through the plug-in's table, and its classes,
// levels, per-line states, line information and function records are
// compared line by line with NAME.py.golden.  A new case is a new sample.
// TARVEL_UPDATE_GOLDEN=1 rewrites the golden files (review them!).
#include "doc_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

char userKeywords[] = " self None ";

std::string readFile(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string dumpDocument(BeditorDoc *doc)
{
  std::ostringstream o;
  // lineInfoProc takes no document, so it is called with this document's context switched in by 0.
  // The call with 2 at the end undoes that, and a return in between would skip it.
  BeditorSwitchParserContext(doc, 0);
  for (int n = 1; BeditorLine *l = GetLineByNumber(doc, n); n++) {
    int start = 0, end = 0, type = 0;
    const char *info = doc->lineInfoProc(l->state, &start, &end, &type);
    // "ec" is the class in which the line ends. The index segCount - 1 needs at least one segment,
    // on an empty line too.
    o << n << " lv" << l->level << " ec" << BeditorSegmentClass(l->segments[l->segCount - 1])
      << " " << DumpState(static_cast<ParserState *>(l->state));
    if (*info)
      o << " in=" << info << "(" << start << "-" << end << ",t" << type << ")";
    o << " | " << DumpSegments(l) << "\n";
  }
  std::vector<FunctionRec *> recs;
  for (FunctionRec *r = static_cast<FunctionsHeap *>(doc->parserContext)->usedList; r; r = r->next)
    recs.push_back(r);
  // Records with the same start keep their order in usedList.
  std::stable_sort(recs.begin(), recs.end(),
                   [](FunctionRec *a, FunctionRec *b) { return a->start < b->start; });
  for (FunctionRec *r : recs)
    o << "func " << (r->name ? r->name : "(null)") << " " << r->start << "-" << r->end << " t"
      << r->type << "\n";
  BeditorSwitchParserContext(doc, 2);
  return o.str();
}

std::vector<std::string> splitLines(const std::string &s)
{
  // A final newline adds no entry: "a\nb\n" gives two lines, and so does "a\nb".
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);)
    v.push_back(l);
  return v;
}

TEST(PythonGolden, SamplesMatchTheirGoldenFiles)
{
  const ParserDescription *py = Language("python");
  ASSERT_NE(py, nullptr) << "brev_langs.so not loadable";
  fs::path dir = fs::path(TARVEL_TEST_SOURCE_DIR) / "python";
  bool update = getenv("TARVEL_UPDATE_GOLDEN") != nullptr;
  int samples = 0;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".py")
      continue;
    samples++;
    SCOPED_TRACE(entry.path().filename().string());
    TestView view;
    view.s.contextOutlining = 1;
    BeditorDoc *doc = DocFromText(readFile(entry.path()), &view, 7); // small chunks on purpose
    BeditorSetLanguage(doc, py, userKeywords);
    BeditorColourDocument(doc, &view);
    std::string got = dumpDocument(doc);
    fs::path golden = entry.path().string() + ".golden";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read back below.
    if (update)
      std::ofstream(golden, std::ios::binary) << got;
    std::vector<std::string> want = splitLines(readFile(golden)), have = splitLines(got);
    // Running to the longer of the two lists makes missing and surplus lines fail as well.
    for (size_t i = 0; i < std::max(want.size(), have.size()); i++)
      EXPECT_EQ(i < want.size() ? want[i] : "<none>", i < have.size() ? have[i] : "<none>")
        << "golden line " << i + 1;
    // The view lives only for this round of the loop, so the document must let go of it here.
    BeditorDetachView(doc, &view);
  }
  // Without this an empty sample folder would pass.
  EXPECT_GT(samples, 0);
}

} // namespace
