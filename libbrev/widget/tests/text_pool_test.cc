// Pooled line texts and the fields kept beside the line records: texts stay
// intact and are written back byte for byte through many edits (pools are
// repacked as lines change, are inserted and removed), also where blocks
// away from the views were packed, and old indentation and hiding words
// move with their lines.
#include "lang_test_support.h"
#include "widget/doc_private.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <random>
#include <set>
#include <sstream>

namespace {

// A text of `n` lines of assorted lengths (empty, tabs, one line longer
// than the loader's first buffer), with CR LF line ends and no final one.
std::string sampleText(int n)
{
  std::string s;
  for (int i = 0; i < n; i++) {
    if (i)
      s += "\r\n";
    if (i == 150)
      s += std::string(10000, 'w');
    else if (i % 7 != 3)
      s += std::string((size_t)(i % 4), '\t') + "line " + std::to_string(i) + std::string((size_t)(i * 13 % 50), '.');
  }
  return s;
}

std::string joined(const std::vector<std::string> &lines, const char *eol)
{
  std::string s;
  for (size_t i = 0; i < lines.size(); i++)
    s += (i ? eol : "") + lines[i];
  return s;
}

// Blocks where LooseTextsBeforeRepack (16) or more texts sit outside the
// block's pool: edits that never repack would show here.
int blocksWithManyLooseTexts(BeditorDoc *doc)
{
  int n = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next) {
    int loose = 0;
    for (int i = 0; i < b->count; i++) {
      const char *t = b->lines[i].text;
      if (!(b->textPool && t >= b->textPool && t < b->textPool + b->poolSize))
        loose++;
    }
    n += loose >= 16;
  }
  return n;
}

TEST(BeditorTextPool, ManyEditsKeepEveryTextAndTheBytesWritten)
{
  std::string text = sampleText(400);
  TestView view;
  BeditorDoc *doc = DocFromText(text, &view, 7); // CR LFs split across chunks
  std::vector<std::string> model = DocLines(doc); // the last one stays empty
  ASSERT_EQ(model.size(), 401u);
  ASSERT_EQ(model[150].size(), 10000u);
  ASSERT_EQ(DocText(doc), text);

  std::mt19937 rng(12);
  auto pick = [&](size_t n) { return (int)(rng() % n); };
  for (int step = 0; step < 6000; step++) {
    int n = pick(model.size() - 1) + 1;
    BeditorLine *l = GetLineByNumber(doc, n);
    switch (pick(6)) {
    case 0: { // a text taken from another line or from itself
      BeditorLine *from = pick(2) ? GetLineByNumber(doc, pick(model.size()) + 1) : l;
      std::string src(from->text, from->length);
      size_t skip = src.empty() ? 0 : (size_t)pick(src.size());
      BeditorSetLineText(doc, l, from->text + skip, src.size() - skip);
      model[(size_t)n - 1] = src.substr(skip);
      break;
    }
    case 1: // typing at the end (NULs too), the colours kept
    case 2: {
      std::string grown = std::string(l->text, l->length) + std::string("a\0b", 3);
      std::vector<BeditorSegment> segs(BeditorLineSegments(l), BeditorLineSegments(l) + BeditorLineSegCount(l));
      BeditorSetLineContent(doc, l, segs.data(), (int)segs.size(), grown.data(), grown.size());
      model[(size_t)n - 1] = grown;
      break;
    }
    case 3: // a new line (at times at the very start)
    case 4: {
      bool first = pick(10) == 0;
      std::string t = "new " + std::to_string(step);
      BeditorNewLine(doc, t.c_str(), first ? nullptr : l);
      model.insert(model.begin() + (first ? 0 : n), t);
      break;
    }
    case 5:
      if (model.size() > 2) {
        BeditorFreeLine(doc, l);
        model.erase(model.begin() + (n - 1));
      }
      break;
    }
    if (step % 500 == 0) {
      ASSERT_EQ(DocLines(doc), model) << "step " << step;
    }
  }
  EXPECT_EQ(DocLines(doc), model);
  model.pop_back(); // the empty last line stands for no final newline
  EXPECT_EQ(DocText(doc), joined(model, "\r\n"));
  EXPECT_EQ(blocksWithManyLooseTexts(doc), 0);
  BeditorDetachView(doc, &view);
}

TEST(BeditorTextPool, ReloadingReplacesEveryPooledText)
{
  TestView view;
  BeditorDoc *doc = DocFromText(sampleText(300), &view, 4096);
  BeditorLoader *ld = BeditorStartLoad(doc, &view);
  std::string again = sampleText(120) + "\r\n";
  BeditorLoadString(doc, again.data(), (int)again.size(), ld);
  BeditorStopLoad(doc, ld);
  std::vector<std::string> lines = DocLines(doc);
  ASSERT_EQ(lines.size(), 121u);
  EXPECT_EQ(joined(lines, "\r\n"), again);
  BeditorDetachView(doc, &view);
}

// A Python text of `n` lines with functions, classes, strings running over
// lines, NUL bytes, long lines and CRs kept in their lines.
std::string longPython(int n)
{
  std::string s;
  for (int i = 0; i < n; i++) {
    switch (i % 11) {
    case 0: s += "def f" + std::to_string(i) + "(a, b=" + std::to_string(i) + "):\n"; break;
    case 1: s += "    '''doc of " + std::to_string(i) + "\n"; break;
    case 2: s += "    still the doc'''\n"; break;
    case 3: s += "    return a + b  # sum\n"; break;
    case 4: s += "class C" + std::to_string(i) + "(object):\n"; break;
    case 5: s += "\tx = \"a\\tb\" + 'c'\n"; break;
    case 6: s += i % 1000 == 6 ? "z = '" + std::string(3000, 'q') + "'\n" : "\n"; break;
    case 7: s += std::string("nul = '\0'\r\n", 12); break;
    default: s += "    y" + std::to_string(i) + " = [" + std::to_string(i * 7) + ", None]\n"; break;
    }
  }
  return s;
}

// Line numbers of the first lines of the packed blocks.
std::vector<int> packedStarts(BeditorDoc *doc)
{
  std::vector<int> out;
  int start = 1;
  for (BeditorLineBlock *b = doc->first; b; start += b->count, b = b->next)
    if (b->packed)
      out.push_back(start);
  return out;
}

std::string writtenBytes(BeditorDoc *doc)
{
  FILE *f = tmpfile();
  EXPECT_EQ(BeditorWriteDoc(doc, fileno(f)), 0);
  std::string s;
  rewind(f);
  for (int c; (c = getc(f)) != EOF;)
    s += (char)c;
  fclose(f);
  return s;
}

std::string textOf(BeditorLine *l)
{
  return std::string(l->text, l->length);
}

// A full colouring gives every loaded line its segments: each block then
// holds its lines' pieces end to end in one pool of their exact size, the
// texts as loaded, and an edited text is written back byte for byte.
TEST(BeditorTextPool, AFullColouringLeavesEachBlockOnePoolOfItsPieces)
{
  std::string text = longPython(2500);
  TestView view;
  view.s.contextOutlining = 1;
  BeditorDoc *doc = DocFromText(text, &view, 5000);
  std::vector<std::string> loaded = DocLines(doc);
  BeditorSetLanguage(doc, Language("python"), nullptr);
  BeditorColourDocument(doc, &view);
  int blocks = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next, blocks++) {
    SCOPED_TRACE("block " + std::to_string(blocks));
    ASSERT_FALSE(b->packed);
    size_t at = 0;
    for (int i = 0; i < b->count; i++) {
      const BeditorLine *l = &b->lines[i];
      ASSERT_GT(BeditorLineSegCount(l), 0) << "line " << i;
      ASSERT_EQ(BeditorPieceStart(l), b->textPool + at) << "line " << i;
      at += BeditorPieceSize(BeditorLineSegCount(l), l->length);
    }
    EXPECT_EQ(at, b->poolSize);
  }
  EXPECT_GT(blocks, 2);
  EXPECT_EQ(DocLines(doc), loaded);
  BeditorSetLineText(doc, GetLineByNumber(doc, 200), "x = 1", 5);
  loaded[199] = "x = 1";
  loaded.pop_back(); // the empty last line stands for the final newline
  EXPECT_EQ(writtenBytes(doc), joined(loaded, "\n") + "\n");
  BeditorDetachView(doc, &view);
}

// The function records whose reference count differs from the number of
// distinct line states naming them in a function scope (the Python
// module's def and class scopes); "" when none does.  Packed states hold
// their references as bytes and hand them to the states made again.
std::string recordsMiscounted(BeditorDoc *doc)
{
  const int functionScopes = 2 | 4;
  std::map<const FunctionRec *, int> named;
  std::set<const void *> seen;
  BeditorLineBlock *hint = nullptr;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, &hint)) {
    auto *s = static_cast<const ParserState *>(BeditorGetLineState(doc, l));
    if (s && seen.insert(s).second)
      for (int k = 0; k < s->depth; k++)
        if ((s->entries[k].type & functionScopes) && s->entries[k].function)
          named[s->entries[k].function]++;
  }
  std::string out;
  BeditorSwitchParserContext(doc, 0);
  for (FunctionRec *r = static_cast<FunctionsHeap *>(doc->parserContext)->usedList; r; r = r->next)
    if (r->refs != named[r])
      out += std::string(r->name ? r->name : "(unnamed)") + " at " + std::to_string(r->start) + " holds " +
             std::to_string(r->refs) + ", named by " + std::to_string(named[r]) + "\n";
  BeditorSwitchParserContext(doc, 2);
  return out;
}

// Blocks away from the views are packed; whatever reads or changes their
// lines afterwards finds the same texts, segments, states and records as
// before, and the writer gives back the same bytes.
TEST(BeditorPackedBlocks, ReadsAndEditsSeeTheLinesAsBeforePacking)
{
  const ParserDescription *py = Language("python");
  ASSERT_NE(py, nullptr) << "brev_langs.so not loadable";
  std::string text = longPython(30000);
  TestView view;
  view.s.contextOutlining = 1;
  view.line = 1;
  BeditorDoc *doc = DocFromText(text, &view, 65536);
  BeditorSetLanguage(doc, py, nullptr);
  BeditorParseDoc(doc, &view);
  std::string dump = DumpColouredDocument(doc);
  std::vector<std::string> lines = DocLines(doc);
  ASSERT_EQ(writtenBytes(doc), text);
  ASSERT_EQ(recordsMiscounted(doc), "");
  int count = BeditorLineCount(doc);

  EXPECT_TRUE(BeditorPackingDue(doc)); // a loaded text is
  view.line = 20000;
  EXPECT_EQ(BeditorPackFarBlocks(doc, 1, 40, 0), 0);
  EXPECT_FALSE(BeditorPackingDue(doc));
  std::vector<int> starts = packedStarts(doc);
  ASSERT_GT(starts.size(), 200u);
  for (int start : starts) { // never near the lines asked for or a cursor, nor in the last block
    EXPECT_TRUE(StatesPacked(doc, start)) << "the states go with the lines";
    EXPECT_GT(start, 2040);
    EXPECT_TRUE(start + BEDITOR_BLOCK_LINES <= 18000 || start > 22000) << start;
    EXPECT_LT(start + BEDITOR_BLOCK_LINES, count);
  }
  EXPECT_EQ(BeditorPackFarBlocks(doc, 1, 40, 0), 0) << "nothing left to pack";
  EXPECT_EQ(packedStarts(doc), starts);

  // a walk reads every line back, unpacking as it goes
  EXPECT_EQ(DumpColouredDocument(doc), dump);
  EXPECT_EQ(recordsMiscounted(doc), "");
  EXPECT_EQ(BeditorPackedBlockCount(doc), 0);
  EXPECT_TRUE(BeditorPackingDue(doc)); // many blocks were unpacked
  BeditorPackFarBlocks(doc, 1, 40, 0);
  EXPECT_EQ(DocLines(doc), lines);
  BeditorPackFarBlocks(doc, 1, 40, 0);
  int packed = BeditorPackedBlockCount(doc);
  EXPECT_EQ(writtenBytes(doc), text);
  EXPECT_EQ(BeditorPackedBlockCount(doc), packed) << "written from inflated copies";
  // hole and spread lines of the difference display in a packed block are
  // left out, as anywhere
  GetLineByNumber(doc, 25000)->flags |= BEDITOR_LINE_HOLE;
  BeditorSetLineFlags2(doc, GetLineByNumber(doc, 25001), 0x01);
  BeditorPackFarBlocks(doc, 1, 40, 0);
  ASSERT_TRUE(LinePacked(doc, 25000));
  ASSERT_EQ(BeditorPackedBlockCount(doc), packed);
  std::vector<std::string> shown(lines);
  shown.erase(shown.begin() + 24999, shown.begin() + 25001);
  std::string expected;
  for (size_t i = 0; i < shown.size(); i++)
    expected += shown[i] + (i + 1 < shown.size() ? "\n" : "");
  EXPECT_EQ(writtenBytes(doc), expected);
  EXPECT_EQ(BeditorPackedBlockCount(doc), packed);
  GetLineByNumber(doc, 25000)->flags &= (unsigned char)~BEDITOR_LINE_HOLE;
  BeditorSetLineFlags2(doc, GetLineByNumber(doc, 25001), 0);

  // a budget packs that many blocks a pass
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, nullptr))
    ;
  ASSERT_EQ(BeditorPackedBlockCount(doc), 0);
  EXPECT_EQ(BeditorPackFarBlocks(doc, 1, 40, 10), 1);
  EXPECT_EQ(BeditorPackedBlockCount(doc), 10);

  // lines reached every other way, and edits among packed blocks
  std::mt19937 rnd(7);
  for (int step = 0; step < 600; step++) {
    if (step % 20 == 0) {
      view.line = (int)(rnd() % lines.size()) + 1;
      BeditorPackFarBlocks(doc, view.line, view.line + 40, 0);
    }
    int n = (int)(rnd() % (lines.size() - 1)) + 1;
    switch (step % 6) {
    case 0: {
      std::string t = "changed " + std::to_string(step);
      BeditorSetLineText(doc, GetLineByNumber(doc, n), t.data(), t.size());
      lines[(size_t)n - 1] = t;
      break;
    }
    case 1: {
      std::string t = "new\t" + std::to_string(step);
      BeditorNewLineBytes(doc, t.data(), t.size(), GetLineByNumber(doc, n));
      lines.insert(lines.begin() + n, t);
      break;
    }
    case 2:
      BeditorFreeLine(doc, GetLineByNumber(doc, n));
      lines.erase(lines.begin() + n - 1);
      break;
    case 3:
      EXPECT_EQ(textOf(PrevLine(doc, BeditorLastLine(doc), nullptr)), lines[lines.size() - 2]);
      EXPECT_EQ(textOf(GetLineByVisibleNumber(doc, n)), lines[(size_t)n - 1]);
      break;
    case 4: {
      BeditorSetLineId(doc, GetLineByNumber(doc, n), 77);
      BeditorPackFarBlocks(doc, 1, 1, 0);
      BeditorLine *l = BeditorFindLineById(doc, 77);
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(textOf(l), lines[(size_t)n - 1]);
      BeditorSetLineId(doc, l, 0);
      break;
    }
    default: {
      BeditorLine *l = GetLineByNumber(doc, n);
      EXPECT_GE(BeditorLineSegCount(l), 1) << n;
      EXPECT_EQ(textOf(l), lines[(size_t)n - 1]);
      EXPECT_EQ(textOf(NextLine(doc, l, nullptr)), lines[(size_t)n]);
      break;
    }
    }
  }
  EXPECT_EQ(DocLines(doc), lines);
  EXPECT_EQ(recordsMiscounted(doc), "");

  // The first block goes and a packed one comes first: it is unpacked, as
  // the first block is read directly (the driver starts a full run there).
  view.line = 0;
  BeditorSetLanguage(doc, nullptr, nullptr); // (a module would be asked about the next line)
  BeditorPackFarBlocks(doc, 5000, 5000, 0);
  while (doc->first->count > 1) {
    BeditorFreeLine(doc, GetLineByNumber(doc, 1));
    lines.erase(lines.begin());
  }
  ASSERT_TRUE(LinePacked(doc, 2));
  BeditorFreeLine(doc, GetLineByNumber(doc, 1));
  lines.erase(lines.begin());
  EXPECT_FALSE(doc->first->packed);
  BeditorSetLanguage(doc, py, nullptr);
  BeditorParseDoc(doc, &view);
  EXPECT_EQ(DocLines(doc), lines);

  // reloaded and freed while packed
  BeditorPackFarBlocks(doc, 1, 1, 0);
  ASSERT_GT(BeditorPackedBlockCount(doc), 0);
  BeditorLoader *ld = BeditorStartLoad(doc, &view);
  BeditorLoadString(doc, text.data(), (int)text.size(), ld);
  BeditorStopLoad(doc, ld);
  EXPECT_EQ(writtenBytes(doc), text);
  BeditorParseDoc(doc, &view);
  BeditorPackFarBlocks(doc, 1, 1, 0);
  ASSERT_GT(BeditorPackedBlockCount(doc), 0);
  // the language set again while packed: the packed states go with the
  // live ones, and a full run gives them all again
  BeditorSetLanguage(doc, py, nullptr);
  BeditorParseDoc(doc, &view);
  EXPECT_EQ(FirstDumpDifference(DumpColouredDocument(doc), dump), "");
  BeditorPackFarBlocks(doc, 1, 1, 0);
  ASSERT_TRUE(StatesPacked(doc, 25000));
  BeditorDetachView(doc, &view);
}

// What a line's record holds besides its text, per line of a document.
struct RecordModel {
  std::string text;
  int depth = 0; // collapsed blocks hiding it
  unsigned char flags = 0;
  unsigned short level = 0;
  unsigned char blockState = 0;
};

// "" or the first lines whose records differ from the model, read through
// the store (which unpacks every block).
std::string compareRecords(BeditorDoc *doc, const std::vector<RecordModel> &model)
{
  std::ostringstream out;
  if (BeditorLineCount(doc) != (int)model.size())
    out << BeditorLineCount(doc) << " lines, model " << model.size() << "\n";
  int n = 1, bad = 0;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l && bad < 5; l = NextLine(doc, l, nullptr), n++) {
    const RecordModel &m = model[(size_t)n - 1];
    if (textOf(l) != m.text || (m.depth > 0) != (l->hidden != 0) || l->flags != m.flags || l->level != m.level ||
        l->blockState != m.blockState || BeditorGetCollapseDepth(doc, l) != m.depth) {
      out << "line " << n << ": \"" << textOf(l) << "\" hidden " << (int)l->hidden << " flags " << (int)l->flags
          << " level " << l->level << " block " << (int)l->blockState << "; model \"" << m.text << "\" depth "
          << m.depth << " flags " << (int)m.flags << " level " << m.level << " block " << (int)m.blockState
          << "\n";
      bad++;
    }
  }
  return out.str();
}

// A packed block keeps no records in memory: they come back with its pool as
// they were. Visible numbering answers over packed blocks with none, some or
// all of their lines hidden; flags cleared while a block is packed are off
// when it comes back (and in the writer's copies); levels and block states
// stay; a cut last block is packed, comes back with its room and splits.
// Random steps against a model, packing around a moving cursor.
TEST(BeditorPackedBlocks, RecordsComeBackAsTheyWere)
{
  std::string text = longPython(29995);
  for (int i = 0; i < 6; i++)
    text += std::string(200, 'k') + "\n";
  TestView view;
  view.line = 1;
  BeditorDoc *doc = DocFromText(text, &view, 65536);
  BeditorLineBlock *cut = doc->first;
  while (cut->next)
    cut = cut->next;
  ASSERT_EQ(cut->count, 10); // 30002 lines
  ASSERT_EQ(cut->capacity, 10);
  // more lines after the cut block, so that it may be packed
  BeditorLine *after = BeditorLastLine(doc);
  for (int i = 0; i < 3000; i++)
    after = BeditorNewLine(doc, ("tail " + std::to_string(i)).c_str(), after);

  std::vector<RecordModel> model;
  std::mt19937 rnd(11);
  int n = 1;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, nullptr), n++) {
    RecordModel m;
    m.text = textOf(l);
    m.flags = l->flags = (unsigned char)(rnd() % 2 ? BEDITOR_LINE_REDRAW : 0) |
                         (unsigned char)(n % 5 == 0 ? BEDITOR_LINE_CHANGED : 0);
    m.level = l->level = (unsigned short)(rnd() % 3 ? n % 40 : 1000 + n);
    m.blockState = l->blockState = (unsigned char)(n % 7 == 0 ? 1 + n % 2 : 0);
    model.push_back(m);
  }
  int count = (int)model.size();
  auto collapse = [&](int first, int last, int hide) {
    BeditorCollapseLines(doc, GetLineByNumber(doc, first), GetLineByNumber(doc, last), hide);
    for (int k = first - 1; k < last; k++)
      model[(size_t)k].depth = hide ? model[(size_t)k].depth + 1 : std::max(0, model[(size_t)k].depth - 1);
  };
  collapse(count - 500, count, 1); // the last visible line lies before packed blocks all hidden
  collapse(5000, 5100, 1);         // blocks some of whose lines are hidden
  collapse(9000, 12000, 1);        // and blocks all hidden
  collapse(9500, 9600, 1);         // twice
  EXPECT_EQ(BeditorPackFarBlocks(doc, 1, 40, 0), 0);
  ASSERT_GT(BeditorPackedBlockCount(doc), 250);
  ASSERT_TRUE(cut->packed);
  EXPECT_EQ(cut->lines, nullptr);

  for (int step = 0; step < 400; step++) {
    if (step % 10 == 0) {
      view.line = (int)(rnd() % (unsigned)count) + 1;
      BeditorPackFarBlocks(doc, view.line, view.line + 40, 0);
    }
    int at = (int)(rnd() % (unsigned)count) + 1;
    switch (step % 5) {
    case 0: // collapse or expand a range, across packed blocks
      collapse(at, std::min(count, at + (int)(rnd() % 400)), (int)(rnd() % 2));
      break;
    case 1: { // flags cleared in packed blocks without unpacking them
      unsigned char f = rnd() % 2 ? BEDITOR_LINE_REDRAW : BEDITOR_LINE_CHANGED;
      int packed = BeditorPackedBlockCount(doc);
      BeditorClearLineFlags(doc, f);
      EXPECT_EQ(BeditorPackedBlockCount(doc), packed);
      for (RecordModel &m : model)
        m.flags &= (unsigned char)~f;
      break;
    }
    case 2: // a flag set on one line
      GetLineByNumber(doc, at)->flags |= BEDITOR_LINE_CHANGED;
      model[(size_t)at - 1].flags |= BEDITOR_LINE_CHANGED;
      break;
    default: { // visible numbering against the model
      std::vector<int> visible;
      for (int k = 0; k < count; k++)
        if (!model[(size_t)k].depth)
          visible.push_back(k + 1);
      ASSERT_FALSE(visible.empty());
      int v = (int)(rnd() % visible.size()) + 1;
      BeditorLine *l = GetLineByVisibleNumber(doc, v);
      ASSERT_NE(l, nullptr) << "step " << step << " visible " << v;
      EXPECT_EQ(textOf(l), model[(size_t)visible[(size_t)v - 1] - 1].text) << "step " << step;
      EXPECT_EQ(BeditorLineVisibleNumber(doc, l), v);
      EXPECT_EQ(GetLineByVisibleNumber(doc, (int)visible.size() + 1), nullptr);
      BeditorPackFarBlocks(doc, 1, 40, 0); // (the last block is never packed)
      EXPECT_EQ(textOf(BeditorLastVisibleLine(doc)), model[(size_t)visible.back() - 1].text) << "step " << step;
      break;
    }
    }
    if (step % 100 == 99) {
      // the writer's copies of packed records carry the flags as they are now
      view.line = 1;
      BeditorPackFarBlocks(doc, 1, 40, 0);
      int packed = BeditorPackedBlockCount(doc);
      ASSERT_GT(packed, 0);
      std::vector<unsigned char> flags;
      BeditorWalkText(doc, [&](BeditorLine *l, const char *, size_t) {
        if (l)
          flags.push_back(l->flags);
        return 0;
      });
      EXPECT_EQ(BeditorPackedBlockCount(doc), packed);
      ASSERT_EQ(flags.size(), model.size());
      for (size_t k = 0; k < flags.size(); k++)
        ASSERT_EQ(flags[k], model[k].flags) << "line " << k + 1 << ", step " << step;
      ASSERT_EQ(compareRecords(doc, model), "") << "step " << step;
      // a writer that asks the store about its lines gets the store's own
      BeditorPackFarBlocks(doc, 1, 40, 0);
      int number = 0;
      BeditorWalkText(
          doc,
          [&](BeditorLine *l, const char *, size_t) {
            if (l) {
              EXPECT_EQ(BeditorLineNumber(doc, l), ++number);
            }
            return 0;
          },
          true);
      EXPECT_EQ(number, count);
    }
  }

  // indentation put back without smart or automatic indentation: every
  // line's level goes, in packed blocks as well
  BeditorPackFarBlocks(doc, 1, 40, 0);
  ASSERT_GT(BeditorPackedBlockCount(doc), 0);
  BeditorRestoreIndents(doc, &view);
  for (RecordModel &m : model)
    m.level = 0;
  EXPECT_EQ(compareRecords(doc, model), "");

  // the cut block, packed, comes back with room for its lines only: a new
  // line in it splits it
  view.line = 1;
  BeditorPackFarBlocks(doc, 1, 40, 0);
  ASSERT_TRUE(cut->packed);
  BeditorLine *l = BeditorNewLine(doc, "into the cut block", GetLineByNumber(doc, 29996));
  EXPECT_EQ(cut->capacity, 10);
  EXPECT_EQ(cut->count + cut->next->count, 11) << "split";
  // (the new line's record is the store's choice: the model checks the rest)
  model.insert(model.begin() + 29996,
               {"into the cut block", BeditorGetCollapseDepth(doc, l), l->flags, l->level, l->blockState});
  EXPECT_EQ(compareRecords(doc, model), "");
  BeditorPackFarBlocks(doc, 1, 40, 0);
  BeditorDetachView(doc, &view); // freed while packed
}

// Blocks not worth packing (tiny pools, text that does not shrink) are
// tried once until they change: passes with a budget come to an end.
TEST(BeditorPackedBlocks, PassesEndWhereNothingIsWorthPacking)
{
  std::mt19937 rnd(3);
  std::string noise;
  for (int i = 0; i < 30000; i++) {
    for (int k = 0; k < 40; k++) { // any bytes but line ends: deflate finds nothing to take out
      char c = (char)(rnd() % 256);
      noise += c == '\n' || c == '\r' ? 'x' : c;
    }
    noise += '\n';
  }
  for (const std::string &text : {std::string(30000, '\n'), noise}) {
    TestView view;
    BeditorDoc *doc = DocFromText(text, &view);
    int calls = 0;
    while (BeditorPackFarBlocks(doc, 1, 1, 10) && calls < 1000)
      calls++;
    EXPECT_LE(calls, 30000 / BEDITOR_BLOCK_LINES / 10 + 1);
    EXPECT_EQ(BeditorPackedBlockCount(doc), 0);
    EXPECT_EQ(BeditorPackFarBlocks(doc, 1, 1, 10), 0) << "tried once";
    // a changed block is tried again: filled with text that packs, it is packed
    BeditorLine *l = GetLineByNumber(doc, 10000);
    for (int i = 0; i < 40; i++, l = NextLine(doc, l, nullptr))
      BeditorSetLineText(doc, l, "    return self.value + other.value", 35);
    EXPECT_EQ(BeditorPackFarBlocks(doc, 1, 1, 10), 0);
    EXPECT_TRUE(LinePacked(doc, 10000));
    EXPECT_EQ(DocText(doc).size(), text.size() + 40 * 35 - (text[0] == '\n' ? 0 : 40 * 40));
    BeditorDetachView(doc, &view);
  }
}

// Old indentation, bookmarks, hiding words, line ids, collapse depths and
// the difference display's marks are kept beside the records: they must
// follow their lines when records shift and blocks split.
TEST(BeditorLineExtra, FollowTheirLinesThroughInsertionsAndRemovals)
{
  std::string text;
  for (int i = 0; i < 92; i++) // one full block and the empty last line
    text += std::string((size_t)(i % 4), ' ') + "x" + std::to_string(i) + "\n";
  TestView view;
  view.s.smartIndent = 1;
  BeditorDoc *doc = DocFromText(text, &view);
  int words[92];
  for (int i = 0; i < 92; i++) {
    BeditorLine *l = GetLineByNumber(doc, i + 1);
    BeditorSaveOldIndent(doc, l);
    BeditorSetHideWord(doc, l, &words[i]);
    BeditorSetBookmark(doc, l, i + 1);
    BeditorSetLineId(doc, l, 1000 + i);
    BeditorSetLineFrame(doc, l, i % 5);
    BeditorSetLineFlags2(doc, l, i % 2);
    std::string bare = "x" + std::to_string(i);
    BeditorSetLineText(doc, l, bare.c_str(), bare.size());
    l->flags |= BEDITOR_LINE_INDENTED; // as the widget's re-indentation leaves it
  }
  // x50..x60 (moved by the split below) hidden twice, x55 three times
  BeditorCollapseLines(doc, GetLineByNumber(doc, 51), GetLineByNumber(doc, 61), 1);
  BeditorCollapseLines(doc, GetLineByNumber(doc, 51), GetLineByNumber(doc, 61), 1);
  BeditorCollapseLines(doc, GetLineByNumber(doc, 56), GetLineByNumber(doc, 56), 1);
  BeditorNewLine(doc, "at start", nullptr);               // a new first block
  BeditorNewLine(doc, "split", GetLineByNumber(doc, 41)); // splits the full block
  BeditorFreeLine(doc, GetLineByNumber(doc, 10));         // x8 goes
  BeditorNewLine(doc, "late", GetLineByNumber(doc, 60));
  BeditorRestoreIndents(doc, &view);

  int original = 0;
  for (int n = 1; BeditorLine *l = GetLineByNumber(doc, n); n++) {
    std::string t = l->text;
    size_t k = t.find_first_not_of(' ');
    if (k == std::string::npos || t[k] != 'x') {
      EXPECT_EQ(BeditorGetOldIndent(doc, l), nullptr) << t;
      EXPECT_EQ(BeditorGetHideWord(doc, l), nullptr) << t;
      EXPECT_EQ(BeditorGetLineId(doc, l), 0) << t;
      EXPECT_EQ(BeditorGetCollapseDepth(doc, l), 0) << t;
      EXPECT_FALSE(BeditorLineHidden(l)) << t;
      continue;
    }
    if (original == 8)
      original++;
    std::string want = std::string((size_t)(original % 4), ' ') + "x" + std::to_string(original);
    EXPECT_EQ(t, want) << "line " << n;
    EXPECT_EQ(BeditorGetHideWord(doc, l), &words[original]) << "line " << n;
    EXPECT_EQ(BeditorGetBookmark(doc, l), original + 1) << "line " << n;
    EXPECT_EQ(BeditorGetLineId(doc, l), 1000 + original) << "line " << n;
    EXPECT_EQ(BeditorGetLineFrame(doc, l), original % 5) << "line " << n;
    EXPECT_EQ(BeditorGetLineFlags2(doc, l), original % 2) << "line " << n;
    int depth = original == 55 ? 3 : original >= 50 && original <= 60 ? 2 : 0;
    EXPECT_EQ(BeditorGetCollapseDepth(doc, l), depth) << "line " << n;
    EXPECT_EQ(BeditorLineHidden(l), depth > 0) << "line " << n;
    EXPECT_EQ(BeditorFindLineById(doc, 1000 + original), l) << "line " << n;
    original++;
  }
  EXPECT_EQ(original, 92);
  // the blocks' hidden counts moved with the lines
  int lines = BeditorLineCount(doc);
  EXPECT_EQ(BeditorLineVisibleNumber(doc, GetLineByNumber(doc, lines)), lines - 11);
  BeditorDetachView(doc, &view);
}

} // namespace
