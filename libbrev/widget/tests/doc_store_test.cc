// Document store: blocks, numbering, loading in chunks and writing back the
// same bytes, views and documents.
#include "doc_test_support.h"
#include "widget/doc_private.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace {

struct Doc {
  TestView view;
  BeditorDoc *doc;
  explicit Doc(const std::string &text = "", size_t chunk = 0) : doc(DocFromText(text, &view, chunk)) {}
  ~Doc() { BeditorDetachView(doc, &view); }
};

std::string numbered(int n)
{
  std::string s;
  for (int i = 1; i <= n; i++)
    s.append("l").append(std::to_string(i)).append("\n");
  return s;
}

int blockCount(BeditorDoc *doc, std::vector<int> *counts = nullptr)
{
  int n = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next, n++)
    if (counts)
      counts->push_back(b->count);
  return n;
}

TEST(BeditorLineStore, FullBlocksSplitWhereTheLineGoes)
{
  struct { int after; std::vector<int> want; } rows[] = {
    {92, {92, 1, 1}}, // after the last record: a new block with that record
    {41, {42, 51, 1}}, // after index 40: 42 stay, 51 move
    {0, {1, 92, 1}},  // at the very start: a new first block
  };
  for (auto &r : rows) {
    Doc d(numbered(92)); // 92 lines and the empty last line
    BeditorLine *after = r.after ? GetLineByNumber(d.doc, r.after) : nullptr;
    BeditorLine *l = BeditorNewLine(d.doc, "new", after);
    std::vector<int> counts;
    blockCount(d.doc, &counts);
    EXPECT_EQ(counts, r.want) << "after " << r.after;
    EXPECT_EQ(BeditorLineNumber(d.doc, l), r.after + 1);
    EXPECT_STREQ(GetLineByNumber(d.doc, r.after + 1)->text, "new");
    EXPECT_STREQ(GetLineByNumber(d.doc, r.after + 2)->text,
                 r.after == 92 ? "" : ("l" + std::to_string(r.after + 1)).c_str());
    EXPECT_EQ(BeditorLineCount(d.doc), 94);
  }
}

// Records of full blocks come from slabs and go back there (blocks packed
// away), those of cut blocks from the heap: in a random series of several
// slabs' worth, each set of records comes zeroed, apart from every other
// set kept (each is filled to its end and read back), and is given back
// once.  (Under ASan records given back are poisoned.)
TEST(BeditorLineStore, RecordsComeZeroedAndApartFromSlabsAndTheHeap)
{
  std::mt19937 rnd(5);
  std::vector<std::pair<BeditorLine *, int>> kept; // records and capacity
  auto fill = [](BeditorLine *r, int capacity, unsigned char mark) {
    memset((void *)r, mark, sizeof(BeditorLine) * (size_t)capacity);
  };
  auto intact = [](const BeditorLine *r, int capacity, unsigned char mark) {
    const unsigned char *p = (const unsigned char *)r;
    for (size_t i = 0; i < sizeof(BeditorLine) * (size_t)capacity; i++)
      if (p[i] != mark)
        return false;
    return true;
  };
  for (int step = 0; step < 3000; step++) {
    if (kept.empty() || rnd() % 5 < 3 - (step > 2000) * 2) { // grows, then shrinks to nothing
      int capacity = rnd() % 10 ? BEDITOR_BLOCK_LINES : 1 + (int)(rnd() % (BEDITOR_BLOCK_LINES - 1));
      BeditorLine *r = BeditorNewRecords(capacity);
      ASSERT_TRUE(intact(r, capacity, 0)) << "step " << step;
      fill(r, capacity, (unsigned char)(kept.size() % 250 + 1));
      kept.push_back({r, capacity});
    } else {
      size_t k = rnd() % kept.size();
      ASSERT_TRUE(intact(kept[k].first, kept[k].second, (unsigned char)(k % 250 + 1))) << "step " << step;
      BeditorDropRecords(kept[k].first, kept[k].second);
      kept[k] = kept.back(); // refilled with the mark of its new place
      kept.pop_back();
      if (k < kept.size())
        fill(kept[k].first, kept[k].second, (unsigned char)(k % 250 + 1));
    }
  }
  for (size_t k = 0; k < kept.size(); k++) {
    EXPECT_TRUE(intact(kept[k].first, kept[k].second, (unsigned char)(k % 250 + 1)));
    BeditorDropRecords(kept[k].first, kept[k].second);
  }
}

// A document still open when the process ends (as a program's may be):
// the leak check then finds its lines' own pieces through their records,
// which lie in slabs of their own.
TEST(BeditorLineStore, PiecesOfADocumentOpenAtExitAreNoLeak)
{
  static TestView view;
  std::string text;
  for (int i = 0; i < 300; i++)
    text += "line " + std::to_string(i) + "\n";
  static BeditorDoc *open = DocFromText(text, &view);
  for (int n = 1; n < 80; n++)
    BeditorSetLineText(open, GetLineByNumber(open, n), "a piece of its own", 18);
  EXPECT_EQ(BeditorLineCount(open), 301);
}

TEST(BeditorLineStore, EmptiedBlocksArePooledAndReusedCleared)
{
  Doc d(numbered(91)); // 92 lines: one full block
  ASSERT_EQ(blockCount(d.doc), 1);
  BeditorNewLine(d.doc, "y", GetLineByNumber(d.doc, 92)); // a new block holding only it
  ASSERT_EQ(blockCount(d.doc), 2);
  BeditorLineBlock *second = d.doc->first->next;
  int pooled = BeditorFreeBlockCount();
  BeditorFreeLine(d.doc, GetLineByNumber(d.doc, 93)); // the only record of block 2
  EXPECT_EQ(blockCount(d.doc), 1);
  EXPECT_EQ(BeditorFreeBlockCount(), pooled + 1);
  BeditorNewLine(d.doc, "x", GetLineByNumber(d.doc, 92));
  EXPECT_EQ(d.doc->first->next, second);
  EXPECT_EQ(second->count, 1);
  EXPECT_EQ(second->lines[1].text, nullptr);
  EXPECT_EQ(BeditorFreeBlockCount(), pooled);
}

// The last block of a loaded text has room for its lines only: it splits
// like a full block, is freed rather than pooled when emptied, and a new
// load into a document that starts with such a block gets a full one.
TEST(BeditorLineStore, TheLastLoadedBlockIsCutToItsLines)
{
  Doc d(numbered(100)); // 101 lines: 92 and 9
  std::vector<int> counts;
  blockCount(d.doc, &counts);
  ASSERT_EQ(counts, (std::vector<int>{92, 9}));
  EXPECT_EQ(d.doc->first->capacity, BEDITOR_BLOCK_LINES);
  EXPECT_EQ(d.doc->first->next->capacity, 9);

  std::vector<std::string> want = DocLines(d.doc);
  BeditorNewLine(d.doc, "new", GetLineByNumber(d.doc, 96)); // index 3 of the cut block
  want.insert(want.begin() + 96, "new");
  counts.clear();
  blockCount(d.doc, &counts);
  EXPECT_EQ(counts, (std::vector<int>{92, 5, 5}));
  BeditorNewLine(d.doc, "more", GetLineByNumber(d.doc, 93)); // room left in the cut block
  want.insert(want.begin() + 93, "more");
  EXPECT_EQ(DocLines(d.doc), want);

  int pooled = BeditorFreeBlockCount();
  for (int i = 0; i < 6; i++) // the cut block's lines
    BeditorFreeLine(d.doc, GetLineByNumber(d.doc, 93));
  want.erase(want.begin() + 92, want.begin() + 98);
  EXPECT_EQ(DocLines(d.doc), want);
  EXPECT_EQ(blockCount(d.doc), 2);
  EXPECT_EQ(BeditorFreeBlockCount(), pooled);

  Doc small("a\nb\n");
  ASSERT_EQ(small.doc->first->capacity, 3);
  BeditorLoader *ld = BeditorStartLoad(small.doc, &small.view);
  std::string text = numbered(150);
  BeditorLoadString(small.doc, text.data(), (int)text.size(), ld);
  BeditorStopLoad(small.doc, ld);
  EXPECT_EQ(DocText(small.doc), text);
  counts.clear();
  blockCount(small.doc, &counts);
  EXPECT_EQ(counts, (std::vector<int>{92, 59}));
}

TEST(BeditorLineStore, NumbersAndVisibleNumbers)
{
  Doc d(numbered(200));
  int count = BeditorLineCount(d.doc);
  EXPECT_EQ(count, 201);
  EXPECT_EQ(GetLineByNumber(d.doc, 0), nullptr);
  EXPECT_EQ(GetLineByNumber(d.doc, count + 1), nullptr);
  EXPECT_STREQ(GetLineByNumber(d.doc, 150)->text, "l150");
  EXPECT_EQ(BeditorLineNumber(d.doc, GetLineByNumber(d.doc, 150)), 150);
  EXPECT_EQ(BeditorLastLine(d.doc), GetLineByNumber(d.doc, count));

  // hide 90..100 (across a block border)
  BeditorCollapseLines(d.doc, GetLineByNumber(d.doc, 90), GetLineByNumber(d.doc, 100), 1);
  EXPECT_STREQ(GetLineByVisibleNumber(d.doc, 90)->text, "l101");
  EXPECT_EQ(BeditorLineVisibleNumber(d.doc, GetLineByNumber(d.doc, 120)), 109);
  EXPECT_EQ(BeditorLineVisibleNumber(d.doc, GetLineByNumber(d.doc, 95)), 89);
  std::vector<int> visited;
  int number = 89;
  BeditorLine *next = NextVisibleLine(
    d.doc, GetLineByNumber(d.doc, 89), &number, nullptr,
    [](BeditorDoc *, BeditorLine *, int n, void *arg) { static_cast<std::vector<int> *>(arg)->push_back(n); },
    &visited);
  EXPECT_STREQ(next->text, "l101");
  EXPECT_EQ(number, 101);
  EXPECT_EQ(visited.size(), 11u);
  EXPECT_EQ(GetLineByVisibleNumber(d.doc, count - 11), BeditorLastVisibleLine(d.doc));
  EXPECT_EQ(GetLineByVisibleNumber(d.doc, count - 10), nullptr);

  BeditorCollapseLines(d.doc, GetLineByNumber(d.doc, 90), GetLineByNumber(d.doc, 100), 0);
  BeditorCollapseLines(d.doc, GetLineByNumber(d.doc, 90), GetLineByNumber(d.doc, 100), 0);
  EXPECT_EQ(BeditorGetCollapseDepth(d.doc, GetLineByNumber(d.doc, 95)), 0);
  EXPECT_EQ(BeditorLineVisibleNumber(d.doc, GetLineByNumber(d.doc, 120)), 120);

  XmBeditorRefreshLineIds(d.doc);
  EXPECT_EQ(BeditorFindLineById(d.doc, 150), GetLineByNumber(d.doc, 150));
  EXPECT_EQ(BeditorFindLineById(d.doc, 150 + (1 << 24)), GetLineByNumber(d.doc, 150));
  EXPECT_EQ(BeditorFindLineById(d.doc, 5000), nullptr);
}

// What the store's numbering must agree with: the lines and their collapse
// depths in order, kept beside the document by the random series below.
struct ModelLine {
  std::string text;
  int depth;
  int id = 0;
  void *state = nullptr;
};

// Compares every look-up of the store with a walk over the blocks and with
// the model; "" or the first difference.
std::string CompareNumbering(BeditorDoc *doc, const std::vector<ModelLine> &model, std::mt19937 &rng,
                             bool everyLine)
{
  std::vector<BeditorLine *> all, visible;
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    for (int i = 0; i < b->count; i++) {
      all.push_back(&b->lines[i]);
      if (!b->lines[i].hidden)
        visible.push_back(&b->lines[i]);
    }
  std::ostringstream out;
  if (all.size() != model.size())
    return "walk has " + std::to_string(all.size()) + " lines, model " + std::to_string(model.size());
  int count = (int)all.size(), shown = (int)visible.size();
  if (BeditorLineCount(doc) != count)
    out << "line count " << BeditorLineCount(doc) << " want " << count << "\n";
  if (BeditorLastLine(doc) != all.back())
    out << "last line differs\n";
  if (BeditorLastVisibleLine(doc) != (visible.empty() ? nullptr : visible.back()))
    out << "last visible line differs\n";
  if (GetLineByNumber(doc, count + 1) || GetLineByVisibleNumber(doc, shown + 1))
    out << "a line past the end\n";
  std::vector<int> numbers;
  if (everyLine)
    for (int n = 1; n <= count; n++)
      numbers.push_back(n);
  else
    for (int k = 0; k < 12; k++)
      numbers.push_back(std::uniform_int_distribution<int>(1, count)(rng));
  numbers.push_back(1);
  numbers.push_back(count);
  int seen = 0;
  for (int n : numbers) {
    BeditorLine *l = all[n - 1];
    const ModelLine &m = model[n - 1];
    if (std::string(l->text, l->length) != m.text || (m.depth > 0) != (l->hidden != 0))
      out << "line " << n << " is \"" << std::string(l->text, l->length) << "\" hidden " << (int)l->hidden
          << ", model \"" << m.text << "\" depth " << m.depth << "\n";
    if (GetLineByNumber(doc, n) != l)
      out << "GetLineByNumber(" << n << ") differs\n";
    if (BeditorGetLineId(doc, l) != m.id)
      out << "id of line " << n << " is " << BeditorGetLineId(doc, l) << " want " << m.id << "\n";
    if (BeditorGetLineState(doc, l) != m.state)
      out << "state of line " << n << " is " << BeditorGetLineState(doc, l) << " want " << m.state << "\n";
    if (BeditorLineNumber(doc, l) != n)
      out << "BeditorLineNumber of line " << n << " is " << BeditorLineNumber(doc, l) << "\n";
    int v = (int)(std::find(visible.begin(), visible.end(), l) - visible.begin()) + 1;
    if (!l->hidden && BeditorLineVisibleNumber(doc, l) != v)
      out << "visible number of line " << n << " is " << BeditorLineVisibleNumber(doc, l) << " want " << v << "\n";
    if (!l->hidden && GetLineByVisibleNumber(doc, v) != l)
      out << "GetLineByVisibleNumber(" << v << ") differs\n";
    if (!out.str().empty() && ++seen > 5)
      break;
  }
  // a block's table of states keeps within its bound, and once cut (as
  // after colouring) holds each state of its lines once
  for (BeditorLineBlock *b = doc->first; b; b = b->next) {
    if (b->stateCount > b->stateRoom || b->stateRoom > 128)
      out << "a table of " << (int)b->stateCount << " states in room for " << (int)b->stateRoom << "\n";
    if (!everyLine)
      continue;
    BeditorFitStates(b);
    std::set<void *> held;
    for (int i = 0; i < b->count; i++)
      if (void *state = BeditorStateAt(b, i))
        held.insert(state);
    if (b->stateCount != held.size() || b->stateRoom != b->stateCount)
      out << "a cut table of " << (int)b->stateCount << " states in room for " << (int)b->stateRoom << " for "
          << held.size() << " states\n";
  }
  // every id finds its line (ids are unique in the model)
  for (int n = 1; everyLine && n <= count && seen <= 5; n++)
    if (model[n - 1].id && BeditorFindLineById(doc, model[n - 1].id) != all[n - 1]) {
      out << "id " << model[n - 1].id << " does not find line " << n << "\n";
      seen++;
    }
  return out.str();
}

// A long random series of line inserts (full blocks split), removals (emptied
// blocks are freed), line splits and joins, collapsing and expanding, line
// ids given, taken and renumbered, states stored with runs of lines (a few
// shared ones, or one of its own for every line), and reloads; after each
// step the numbering, the ids and the states are compared with a plain walk.
TEST(BeditorLineStore, NumberingAgreesWithAWalkAfterRandomEdits)
{
  Doc d(numbered(300));
  std::vector<ModelLine> model;
  for (const std::string &t : DocLines(d.doc))
    model.push_back({t, 0});
  std::mt19937 rng(20261214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int made = 0, ids = 0;
  uintptr_t states = 1024; // stand-ins (the store only keeps them), apart from the shared 8, 16, 24
  std::string step;
  for (int s = 0; s < 3000; s++) {
    int count = (int)model.size();
    int n = pick(1, count); // the line the step works at
    BeditorLine *l = GetLineByNumber(d.doc, n);
    switch (pick(0, 10)) {
    case 0: // new lines after n (0: at the start), up to a block and more
    case 1: {
      int at = pick(0, 5) == 0 ? 0 : n, many = pick(0, 3) == 0 ? pick(1, 120) : 1;
      BeditorLine *after = at ? l : nullptr;
      for (int k = 0; k < many; k++) {
        std::string t = "n";
        t.append(std::to_string(++made));
        after = BeditorNewLine(d.doc, t.c_str(), after);
        model.insert(model.begin() + at + k, {t, 0});
      }
      step = "insert " + std::to_string(many) + " after " + std::to_string(at);
      break;
    }
    case 2: // remove a run of lines, often a whole block's worth
    case 3: {
      int many = std::min(count - n + 1, pick(0, 3) == 0 ? pick(1, 150) : 1);
      if (many >= count)
        many = count - 1; // the document keeps a line
      for (int k = 0; k < many; k++)
        BeditorFreeLine(d.doc, GetLineByNumber(d.doc, n));
      model.erase(model.begin() + n - 1, model.begin() + n - 1 + many);
      step = "remove " + std::to_string(many) + " at " + std::to_string(n);
      break;
    }
    case 4: { // split line n
      std::string t = model[n - 1].text;
      size_t cut = (size_t)pick(0, (int)t.size());
      BeditorSetLineText(d.doc, l, t.data(), cut);
      BeditorNewLineBytes(d.doc, t.data() + cut, t.size() - cut, l);
      model[n - 1].text = t.substr(0, cut);
      model.insert(model.begin() + n, {t.substr(cut), 0});
      step = "split " + std::to_string(n);
      break;
    }
    case 5: { // join line n and the next
      if (n == count)
        continue;
      std::string t = model[n - 1].text + model[n].text;
      BeditorSetLineText(d.doc, l, t.data(), t.size());
      BeditorFreeLine(d.doc, GetLineByNumber(d.doc, n + 1));
      model[n - 1].text = t;
      model.erase(model.begin() + n);
      step = "join " + std::to_string(n);
      break;
    }
    case 6: // collapse or expand a range, often across blocks
    case 7: {
      int last = std::min(count, n + pick(0, 200)), hide = pick(0, 1);
      BeditorCollapseLines(d.doc, l, GetLineByNumber(d.doc, last), hide);
      for (int k = n - 1; k < last; k++)
        model[k].depth = hide ? model[k].depth + 1 : std::max(0, model[k].depth - 1);
      step = std::string(hide ? "collapse " : "expand ") + std::to_string(n) + ".." + std::to_string(last);
      break;
    }
    case 8: // a line takes a new id (or loses it); now and then all are numbered
      if (pick(0, 30) == 0) {
        XmBeditorRefreshLineIds(d.doc);
        for (int k = 0; k < count; k++)
          model[k].id = k + 1;
        ids = std::max(ids, count);
        step = "number the ids";
      } else {
        int id = pick(0, 4) == 0 ? 0 : ++ids;
        BeditorSetLineId(d.doc, l, id);
        model[n - 1].id = id;
        step = "id " + std::to_string(id) + " for " + std::to_string(n);
      }
      break;
    case 9: { // states for a run of lines: one of three shared ones, or new ones
      int last = std::min(count, n + pick(0, 120)), shared = pick(0, 3);
      for (int k = n; k <= last; k++) {
        void *state = shared ? (void *)(uintptr_t)(8 * shared) : (void *)(states += 8);
        if (pick(0, 9) == 0)
          state = nullptr;
        BeditorSetLineState(d.doc, GetLineByNumber(d.doc, k), state);
        model[k - 1].state = state;
      }
      step = "states " + std::to_string(n) + ".." + std::to_string(last);
      break;
    }
    default: // now and then a reload of the current text in chunks
      if (pick(0, 20) != 0)
        continue;
      {
        std::string text;
        for (const ModelLine &m : model)
          text += m.text + "\n";
        BeditorLoader *ld = BeditorStartLoad(d.doc, &d.view);
        for (size_t at = 0; at < text.size(); at += 997)
          BeditorLoadString(d.doc, text.data() + at, (int)std::min<size_t>(997, text.size() - at), ld);
        BeditorStopLoad(d.doc, ld);
        model.clear();
        for (const std::string &t : DocLines(d.doc))
          model.push_back({t, 0});
        step = "reload";
      }
    }
    std::string diff = CompareNumbering(d.doc, model, rng, s % 100 == 0);
    ASSERT_EQ(diff, "") << "step " << s << ": " << step;
  }
}

TEST(BeditorLineStore, SegmentStartsStopAt2000)
{
  EXPECT_EQ(BeditorSegmentStart(BeditorMakeSegment(1999, 4)), 1999);
  EXPECT_EQ(BeditorSegmentStart(BeditorMakeSegment(2000, 4)), 0);
  EXPECT_EQ(BeditorSegmentClass(BeditorMakeSegment(2000, 31)), 31);
}

// A line keeps its segments in one piece with its text, the count in the
// end marker's start: each count (up to the 2047 a marker holds; beyond, the
// first 2046 and the end marker) comes back with the classes given, set
// anew or over segments of the same count, and the text stays.
TEST(BeditorLineStore, SegmentsKeepTheirCountClassesAndTheText)
{
  Doc d("abc\n");
  BeditorLine *l = GetLineByNumber(d.doc, 1);
  for (int count : {0, 1, 2, 2000, 2047, 2048, 3000}) {
    for (int round = 0; round < 2; round++) { // a new piece, then in place
      std::vector<BeditorSegment> segs;
      for (int i = 0; i < count; i++)
        segs.push_back(BeditorMakeSegment(i % 1999, (i + round) % 32));
      BeditorSetLineSegments(d.doc, l, segs.data(), count);
      int kept = std::min(count, 2047);
      ASSERT_EQ(BeditorLineSegCount(l), kept) << count;
      const BeditorSegment *got = BeditorLineSegments(l);
      for (int i = 0; i + 1 < kept; i++)
        ASSERT_EQ(got[i], segs[(size_t)i]) << count << " " << i;
      if (kept > 0) {
        EXPECT_EQ(BeditorSegmentClass(got[kept - 1]), BeditorSegmentClass(segs.back())) << count;
      }
      EXPECT_EQ(std::string(l->text, l->length + 1), std::string("abc", 4)) << count;
    }
  }
}

// Loading and writing back: the lines made and the bytes written, for every
// chunk size (a CR LF split across chunks is one line end).
TEST(BeditorLoader, LinesAndExactBytesForEveryChunkSize)
{
  struct Row {
    std::string text;
    std::vector<std::string> lines;
    bool crlf;
  } rows[] = {
    {"", {""}, false},
    {"a", {"a", ""}, false},
    {"a\nb", {"a", "b", ""}, false},
    {"a\nb\n", {"a", "b", ""}, false},
    {"a\r\nb\r\n", {"a", "b", ""}, true},
    {"a\r\nb", {"a", "b", ""}, true},
    {"a\n\n", {"a", "", ""}, false},
    {"a\r\n\r\n\r\n", {"a", "", "", ""}, true},
    {"\n", {"", ""}, false},
    {"\t\tx = 1\n\ty\n", {"\t\tx = 1", "\ty", ""}, false},
    {"end\r", {"end\r", ""}, false},
    {"in\rside\n", {"in\rside", ""}, false},
    // both kinds of line end: every CR stays in its line
    {"a\r\nb\n", {"a\r", "b", ""}, false},
    {"a\nb\r\n\r\n", {"a", "b\r", "\r", ""}, false},
    // a line holds any bytes: NULs are text like any other
    {std::string("a\0b\nc\0\0\n\0\n", 9), {std::string("a\0b", 3), std::string("c\0\0", 3), std::string(1, '\0'), ""}, false},
    {std::string("\0\r\n", 3), {std::string(1, '\0'), ""}, true},
  };
  for (auto &r : rows) {
    for (size_t chunk = 1; chunk <= r.text.size() + 1; chunk++) {
      SCOPED_TRACE("text \"" + Escape(r.text) + "\" chunk " + std::to_string(chunk));
      Doc d(r.text, chunk);
      EXPECT_EQ(DocLines(d.doc), r.lines);
      EXPECT_EQ((d.doc->flags & BEDITOR_DOC_CRLF) != 0, r.crlf);
      EXPECT_EQ(DocText(d.doc), r.text);
    }
  }
}

TEST(BeditorLoader, DifferenceModeAddsNoLineAndStillWritesTheNewline)
{
  TestView view;
  view.s.diffModeOn = 1;
  for (std::string text : {"a\nb\n", "a\nb"}) {
    BeditorDoc *doc = DocFromText(text, &view);
    EXPECT_EQ(DocLines(doc), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(DocText(doc), text);
    BeditorDetachView(doc, &view);
  }
}

TEST(BeditorLoader, EditsAfterLoadingKeepTheLineEndsOfTheFile)
{
  Doc d("a\r\nb"); // no final newline: the empty last line stands for that
  EXPECT_EQ(DocText(d.doc), "a\r\nb");
  // A last line typed ends in a line end of the file's kind.
  BeditorLine *last = BeditorLastLine(d.doc);
  BeditorSetLineText(d.doc, last, "c", 1);
  EXPECT_EQ(DocText(d.doc), "a\r\nb\r\nc\r\n");
  BeditorNewLine(d.doc, "first", nullptr);
  EXPECT_EQ(DocText(d.doc), "first\r\na\r\nb\r\nc\r\n");
}

TEST(BeditorLoader, LoadingOverLongerContentsDropsTheRest)
{
  Doc d(numbered(300));
  BeditorLoader *ld = BeditorStartLoad(d.doc, &d.view);
  BeditorLoadString(d.doc, "x\ny\n", 4, ld);
  BeditorStopLoad(d.doc, ld);
  EXPECT_EQ(DocLines(d.doc), (std::vector<std::string>{"x", "y", ""}));
  EXPECT_EQ(blockCount(d.doc), 1);
}

// A document loaded again takes the line ends of its new text.
TEST(BeditorLoader, ReloadingTakesTheLineEndsOfTheNewText)
{
  Doc d("a\r\nb\r\n");
  for (std::string text : {"x\ny\n", "x\r\ny\r\n"}) {
    BeditorLoader *ld = BeditorStartLoad(d.doc, &d.view);
    BeditorLoadString(d.doc, text.data(), (int)text.size(), ld);
    BeditorStopLoad(d.doc, ld);
    EXPECT_EQ(DocText(d.doc), text);
  }
}

// Loads that run at once (two widgets loading from their files in
// chunks) each keep their own text, also when one ends while the other
// goes on and a third begins; the memory a load ends with serves the next.
TEST(BeditorLoader, LoadsAtOnceKeepTheirOwnTexts)
{
  Doc a("old a\n"), b("old b\n"), c("old c\n");
  std::string ta = numbered(250), tb, tc = "third\n";
  for (int i = 0; i < 120; i++)
    tb.append("b").append(std::to_string(i)).append((size_t)(i % 7) * 9, 'y').append("\n");
  BeditorLoader *la = BeditorStartLoad(a.doc, &a.view), *lb = BeditorStartLoad(b.doc, &b.view), *lc = nullptr;
  for (size_t at = 0; at < std::max(ta.size(), tb.size()); at += 37) {
    if (at < ta.size())
      BeditorLoadString(a.doc, ta.data() + at, (int)std::min<size_t>(37, ta.size() - at), la);
    if (at < tb.size())
      BeditorLoadString(b.doc, tb.data() + at, (int)std::min<size_t>(37, tb.size() - at), lb);
    if (at == 370) {
      BeditorStopLoad(b.doc, lb); // b ends early: its text lacks the rest
      tb.resize(at + 37);
      lb = nullptr;
      lc = BeditorStartLoad(c.doc, &c.view);
      BeditorLoadString(c.doc, tc.data(), (int)tc.size(), lc);
    }
  }
  BeditorStopLoad(a.doc, la);
  BeditorStopLoad(c.doc, lc);
  EXPECT_EQ(DocText(a.doc), ta);
  EXPECT_EQ(DocText(b.doc), tb);
  EXPECT_EQ(DocText(c.doc), tc);
}

TEST(BeditorFiles, SaveIsAtomicAndKeepsBytesAndMode)
{
  namespace fs = std::filesystem;
  fs::path dir = fs::path(TARVEL_TEST_BINARY_DIR) / "save_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path file = dir / "sample.txt";
  std::string text = "line one\r\n\tline two\r\n\r\n";
  std::ofstream(file, std::ios::binary) << text;
  chmod(file.c_str(), 0640);

  TestView view;
  InstallTestViewAccess();
  BeditorDoc *doc = BeditorCreateDocForView(&view);
  ASSERT_EQ(BeditorLoadFile(doc, &view, file.c_str(), 5), 0);
  EXPECT_EQ(DocLines(doc), (std::vector<std::string>{"line one", "\tline two", "", ""}));
  BeditorSetLineText(doc, GetLineByNumber(doc, 3), "three", 5);
  ASSERT_EQ(BeditorSaveFile(doc, file.c_str()), 0);
  std::ostringstream s;
  s << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_EQ(s.str(), "line one\r\n\tline two\r\nthree\r\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // Saving through a symbolic link replaces the file it names; the link
  // stays.
  fs::create_directories(dir / "real");
  fs::create_symlink("real/sample.txt", dir / "link.txt");
  fs::rename(file, dir / "real" / "sample.txt");
  ASSERT_EQ(BeditorSaveFile(doc, (dir / "link.txt").c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  std::ostringstream viaLink;
  viaLink << std::ifstream(dir / "real" / "sample.txt", std::ios::binary).rdbuf();
  EXPECT_EQ(viaLink.str(), "line one\r\n\tline two\r\nthree\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);

  EXPECT_EQ(BeditorLoadFile(doc, &view, (dir / "missing").c_str(), 0), ENOENT);
  EXPECT_NE(BeditorSaveFile(doc, (dir / "no_dir" / "x").c_str()), 0);
  BeditorDetachView(doc, &view);
}

TEST(BeditorDocuments, ViewsAndReferences)
{
  InstallTestViewAccess();
  TestView a, b;
  a.line = b.line = 7;
  BeditorDoc *doc = XmBeditorCreateDoc();
  EXPECT_EQ(doc->first, nullptr);
  BeditorAttachView(doc, &a);
  EXPECT_EQ(BeditorLineCount(doc), 1); // made when first shown
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(BeditorNextView(doc, &a), &a);
  BeditorAttachView(doc, &b);
  EXPECT_EQ(doc->refCount, 3);
  EXPECT_EQ(BeditorNextView(doc, &a), &b);
  EXPECT_EQ(BeditorNextView(doc, &b), &a);
  BeditorDetachView(doc, &a);
  BeditorDetachView(doc, &b);
  EXPECT_EQ(doc->viewCount, 0);
  EXPECT_EQ(doc->refCount, 1); // still held by its maker
  EXPECT_EQ(XmBeditorDestroyDoc(doc), 0);
}

} // namespace

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path &p)
{
  std::ostringstream s;
  s << std::ifstream(p, std::ios::binary).rdbuf();
  return s.str();
}

struct SaveDir {
  fs::path dir;
  explicit SaveDir(const char *name) : dir(fs::path(TARVEL_TEST_BINARY_DIR) / name)
  {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  size_t entries() const { return (size_t)std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
};

TEST(BeditorFiles, BytesWithNulsLoadAndSaveUnchanged)
{
  SaveDir d("save_nul");
  fs::path file = d.dir / "nul.bin";
  const std::string text("a\0b\nc\0\0\n\0\n", 9);
  std::ofstream(file, std::ios::binary) << text;
  TestView view;
  InstallTestViewAccess();
  BeditorDoc *doc = BeditorCreateDocForView(&view);
  ASSERT_EQ(BeditorLoadFile(doc, &view, file.c_str(), 3), 0);
  EXPECT_EQ(BeditorGetLineLength(GetLineByNumber(doc, 2)), 3);
  ASSERT_EQ(BeditorSaveFile(doc, file.c_str()), 0);
  EXPECT_EQ(fileText(file), text);
  BeditorDetachView(doc, &view);
}

// Small files leave the heap as it is (their peak stays small); once much
// text was loaded the heap grows in huge pages, and the lines and bytes of
// the file come through as with the ordinary heap.
TEST(BeditorFiles, OnlyMuchTextMakesTheHeapGrowInHugePages)
{
  SaveDir d("save_large");
  fs::path small = d.dir / "small.c", large = d.dir / "large.c";
  std::ofstream(small, std::ios::binary) << "int main(void)\n{\n  return 0;\n}\n";
  std::string text;
  for (int i = 0; text.size() < BeditorLargeTextBytes; i++)
    text += "static int f" + std::to_string(i) + "(int x) { return x * " + std::to_string(i % 97) + "; }\r\n\n";
  text += "no final newline";
  std::ofstream(large, std::ios::binary) << text;
  TestView view;
  InstallTestViewAccess();
  BeditorDoc *doc = BeditorCreateDocForView(&view);
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(BeditorLoadFile(doc, &view, small.c_str(), 0), 0);
  EXPECT_FALSE(BeditorLargeTextHeap());
  ASSERT_EQ(BeditorLoadFile(doc, &view, large.c_str(), 0), 0);
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's allocator keeps no heap of its own kind
  EXPECT_TRUE(BeditorLargeTextHeap());
#endif
  EXPECT_EQ(BeditorGetLineLength(GetLineByNumber(doc, 2)), 0);
  ASSERT_EQ(BeditorSaveFile(doc, large.c_str()), 0);
  EXPECT_EQ(fileText(large), text);
  BeditorDetachView(doc, &view);
}

// The heap grows in steps of twice a large text while it loads (its store
// then lies in one range of huge pages); the text edited saves the same
// bytes; once its document is freed, the heap keeps no more free memory at
// its end than the ordinary step.
TEST(BeditorFiles, AFreedLargeTextLeavesTheHeapNoLargeStep)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no heap of its own kind";
#else
  SaveDir d("save_step");
  fs::path large = d.dir / "large.txt";
  std::string text;
  for (int i = 0; text.size() < 3 * BeditorLargeTextBytes; i++)
    text += "line " + std::to_string(i) + " of a text that takes several steps of the ordinary heap\n";
  std::ofstream(large, std::ios::binary) << text;
  TestView view;
  InstallTestViewAccess();
  BeditorDoc *doc = BeditorCreateDocForView(&view);
  ASSERT_EQ(BeditorLoadFile(doc, &view, large.c_str(), 0), 0);
  EXPECT_EQ(DocText(doc), text);
  BeditorSetLineText(doc, GetLineByNumber(doc, 1000), "edited", 6);
  ASSERT_EQ(BeditorSaveFile(doc, large.c_str()), 0);
  size_t at = 0;
  for (int i = 1; i < 1000; i++)
    at = text.find('\n', at) + 1;
  text.replace(at, text.find('\n', at) - at, "edited");
  EXPECT_EQ(fileText(large), text);
  BeditorDetachView(doc, &view);
  // a large block freed, as the allocator looks at its end then (and
  // gives back what is over the step, at its default threshold)
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
  void *volatile block = malloc((size_t)256 << 10);
  free(block);
  EXPECT_LE(mallinfo2().keepcost, 2 * BeditorHugePage + ((size_t)1 << 20));
#endif
}

// Once much text was loaded, a long line (minified code) leaves the pools
// of the blocks after it in the heap: none is mapped and unmapped on its own.
TEST(BeditorFiles, BlocksAfterALongLineStayInTheHeap)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no heap of its own kind";
#else
  SaveDir d("save_long_line");
  fs::path large = d.dir / "long.js";
  std::string text = std::string(300000, 'x') + "\n";
  for (int i = 0; text.size() < BeditorLargeTextBytes + ((size_t)1 << 20); i++)
    text += "var v" + std::to_string(i) + " = " + std::to_string(i % 97) + ";\n";
  std::ofstream(large, std::ios::binary) << text;
  TestView view;
  InstallTestViewAccess();
  BeditorDoc *doc = BeditorCreateDocForView(&view);
  // the allocator maps blocks from its default size on, as in a process
  // that has not freed a large block yet
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  size_t mapped = mallinfo2().hblks;
  ASSERT_EQ(BeditorLoadFile(doc, &view, large.c_str(), 0), 0);
  EXPECT_TRUE(BeditorLargeTextHeap());
  EXPECT_LT(mallinfo2().hblks, mapped + 4);
  EXPECT_EQ(DocText(doc), text);
  BeditorDetachView(doc, &view);
#endif
}

// Hard links, dangling links and leftovers of a stopped save.
TEST(BeditorFiles, LinksKeepTheirFilesAndNoTemporaryFileStays)
{
  SaveDir d("save_links");
  Doc doc("new text\n");
  fs::path a = d.dir / "a.txt", b = d.dir / "b.txt";
  std::ofstream(a) << "old\n";
  fs::create_hard_link(a, b);
  struct stat before, after;
  ASSERT_EQ(stat(a.c_str(), &before), 0);
  ASSERT_EQ(BeditorSaveFile(doc.doc, a.c_str()), 0);
  ASSERT_EQ(stat(a.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino); // rewritten in place: both names see it
  EXPECT_EQ(fileText(b), "new text\n");

  fs::create_directories(d.dir / "real");
  fs::create_symlink("real/made.txt", d.dir / "dangling.txt");
  ASSERT_EQ(BeditorSaveFile(doc.doc, (d.dir / "dangling.txt").c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(d.dir / "dangling.txt"));
  EXPECT_EQ(fileText(d.dir / "real" / "made.txt"), "new text\n");

  std::ofstream(d.dir / ".a.txt.tarvel-save-Xy12Zq") << "half a save";
  std::ofstream(d.dir / ".a.txt.other") << "not ours";
  ASSERT_EQ(BeditorSaveFile(doc.doc, a.c_str()), 0);
  std::vector<std::string> names;
  for (auto &e : fs::directory_iterator(d.dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".a.txt.other", "a.txt", "b.txt", "dangling.txt", "real"}));
}

// Files the user may not write are refused, whatever the directory allows;
// another user's file that the user may write keeps its owner.  The user is
// "nobody" in a child process when the tests run as root.
TEST(BeditorFiles, FilesTheUserMayNotWriteAreRefused)
{
  SaveDir d("save_perm");
  Doc doc("mine\n");
  fs::path ro = d.dir / "readonly.txt";
  std::ofstream(ro) << "keep\n";
  chmod(ro.c_str(), 0444);
  EXPECT_EQ(BeditorSaveFile(doc.doc, ro.c_str()), EACCES);
  EXPECT_EQ(fileText(ro), "keep\n");
  if (geteuid() != 0)
    GTEST_SKIP() << "the other-owner cases need root to make a second user";

  chmod(d.dir.c_str(), 0777); // anyone may rename in the directory
  fs::path theirs = d.dir / "theirs.txt", shared = d.dir / "shared.txt";
  std::ofstream(theirs) << "theirs\n";
  std::ofstream(shared) << "shared\n";
  chmod(theirs.c_str(), 0644);
  chmod(shared.c_str(), 0666);
  fs::create_directories(d.dir / "closed"); // nobody may not make files here
  fs::path inClosed = d.dir / "closed" / "open.txt";
  std::ofstream(inClosed) << "open\n";
  chmod(inClosed.c_str(), 0666);
  chmod((d.dir / "closed").c_str(), 0755);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) < 0 || setuid(65534) < 0)
      _exit(90);
    int a = BeditorSaveFile(doc.doc, theirs.c_str());
    int b = BeditorSaveFile(doc.doc, shared.c_str());
    int c = BeditorSaveFile(doc.doc, inClosed.c_str());
    _exit(a == EACCES && b == 0 && c == 0 ? 0 : 91);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(fileText(theirs), "theirs\n");
  EXPECT_EQ(fileText(shared), "mine\n");
  EXPECT_EQ(fileText(inClosed), "mine\n"); // written in place
  struct stat st;
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u); // rewritten in place, not replaced by nobody's file
  EXPECT_EQ(d.entries(), 4u);
}

} // namespace
