// The shared module procedures with their common settings (type-wise state
// comparison, navigation that skips the current function, innermost name),
// on a small brace language: "F" and a letter (the function's name) before
// "{" open a function, other "{"
// open blocks, "}" closes; a line's level is its depth.
#include "doc_test_support.h"
#include "widget/doc_private.h"
#include "scan_support.h"
#include "template.h"
#include "scanners/lang_slots.h"
#include "scanners/script_scan.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void); // the sanitizer's run-time
#endif

#include <string>
#include <vector>


namespace {

enum { BlockScope = 1, FunctionScope = 2 };

int braceLex(LangModule *m)
{
  ScanInput *in = &m->input;
  int avail = ScanFill(in, m->read, m->client);
  if (avail == 0 && !in->hasNewline)
    return 0;
  const char *p = in->buf + in->pos;
  bool head = false;
  char name[2] = "";
  int level = m->depth;
  for (int i = 0; i < avail; i++) {
    int top = m->depth > 0 ? m->stack[m->depth - 1].value : 0;
    int cls = TokenText;
    if (p[i] == 'F' && i + 1 < avail) {
      head = true;
      name[0] = p[i + 1];
      cls = TokenReservedWord;
    } else if (p[i] == '{' && head) {
      FunctionRec *rec = LangOpenFunction(m, m->lineNo);
      SetFunctionRange(rec, m->lineNo, 0);
      SetFunctionName(rec, name);
      rec->type = FunctionTypeFunction;
      m->current = rec;
      LangAppendToPrevious(m, top, FunctionScope, rec);
      LangPush(m, top + 1, FunctionScope, rec);
      head = false;
      cls = TokenSpecialChars;
    } else if (p[i] == '{') {
      LangPush(m, top + 1, BlockScope, m->current);
      cls = TokenSpecialChars;
    } else if (p[i] == '}' && m->depth > 0) {
      ScopeEntry e = m->stack[--m->depth];
      if (e.type == FunctionScope)
        SetFunctionRange(e.function, 0, m->lineNo);
      m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
      level = m->depth;
      cls = TokenSpecialChars;
    }
    LangEmit(m, 1, cls);
  }
  in->pos += avail + (in->hasNewline ? 1 : 0);
  LangEndLine(m, 0, level);
  return 1;
}

const LangHooks braceHooks = {FunctionScope, LANG_STACK_MAX, 1, braceLex, nullptr, nullptr, 0, 1, 0};
LangModule braceModule;
LANG_SLOT_PROCEDURES(Brace, braceModule, braceHooks)

const ParserFeatures braceFeatures = {1, 1, 1, nullptr};
const ParserDescription braceDescription = {
  "brace", "Brace", Brace_InitParser, Brace_DestroyParser, &braceFeatures, Brace_LineInfo,
  Brace_FreeState, Brace_CompareState, Brace_NoOp, Brace_FuncListNavigate, Brace_Outlining,
  Brace_SwitchParser};

struct BraceDoc : LanguageDoc {
  explicit BraceDoc(const std::string &text) : LanguageDoc(text, &braceDescription) {}
  template <typename F>
  auto withContext(F f)
  {
    BeditorSwitchParserContext(doc, 0);
    auto r = f();
    BeditorSwitchParserContext(doc, 2);
    return r;
  }
};

std::string plain(int n)
{
  std::string s;
  for (int i = 0; i < n; i++)
    s += "x\n";
  return s;
}

TEST(LangTemplate, OutermostRunsNeverStopEarlyInnerOnesDo)
{
  BraceDoc d(plain(20) + "Fa {\n" + plain(10) + "}\n");
  // depth 0 compares unequal: the run goes on into the function (9..21)
  EXPECT_EQ(EditLine(d.doc, &d.view, 10, "y"), 21 - 9 + 1);
  EXPECT_EQ(EditLine(d.doc, &d.view, 25, "y"), 3);
  EXPECT_EQ(d.ranges()["a"], std::make_pair(21, 32));
}

TEST(LangTemplate, RemovedLinesMoveRangesAndReleaseRecords)
{
  BraceDoc d("x\nFa {\n}\nx\nx\nx\nx\nx\nFb {\nx\n}\n");
  ASSERT_EQ(d.ranges()["b"], std::make_pair(9, 11));
  BeditorFreeLine(d.doc, GetLineByNumber(d.doc, 7));
  RecolourFrom(d.doc, &d.view, GetLineByNumber(d.doc, 7));
  EXPECT_EQ(d.ranges()["b"], std::make_pair(8, 10)); // found by its start line again
  BeditorFreeLine(d.doc, GetLineByNumber(d.doc, 2)); // the head of a
  RecolourFrom(d.doc, &d.view, GetLineByNumber(d.doc, 2));
  auto r = d.ranges();
  EXPECT_EQ(r.count("a"), 0u);
  EXPECT_EQ(r.size(), 1u);
}

// The states stored with a document's lines, as text (condition, module
// word, entries), and the places where a line holds the same record as the
// line before it.
struct StoredStates {
  std::vector<std::string> text;
  std::vector<bool> sameAsAbove;
};

StoredStates storedStates(BeditorDoc *doc)
{
  StoredStates r;
  const void *above = nullptr;
  for (int n = 1; n <= BeditorLineCount(doc); n++) {
    int i;
    BeditorLineBlock *b = BeditorBlockOf(doc, GetLineByNumber(doc, n), &i, nullptr);
    const ParserState *s = (const ParserState *)BeditorStateAt(b, i);
    std::string t = "-";
    if (s) {
      t = std::to_string(s->startCondition) + "/" + std::to_string(s->moduleWord) + ":";
      for (int k = 0; k < s->depth; k++) {
        const auto &e = s->entries[k];
        t.append(" ").append(std::to_string(e.value)).append(",").append(std::to_string(e.type)).append(",");
        t.append(e.function && e.function->name ? e.function->name : "?");
      }
    }
    r.text.push_back(t);
    r.sameAsAbove.push_back(s && s == above);
    above = s;
  }
  return r;
}

// A module that shares equal states as soon as a line's state is made
// (shareEarly) stores the states and records of one that shares them at
// the line's end, also where a function head on a line whose state is
// shared appends to it (that line gets its own), and after edits.
TEST(LangTemplate, StatesSharedAtOnceEqualThoseSharedAtTheLineEnd)
{
  const std::string text = plain(5) + "Fa {\n" + plain(4) + "{\n" + plain(3) + "}\nFb {\n}\n" + plain(3) + "}\n" +
                           plain(2) + "Fc {\nFd {\n}\n}\n" + plain(2);
  const struct {
    const char *name;
    int line;
    const char *text; // nullptr: the line is removed
  } edits[] = {
    {"a head where lines share", 3, "Fe {"},
    {"its close further down", 8, "}"},
    {"a head removed", 6, nullptr},
    {"a plain line in a function", 12, "x"},
  };
  StoredStates late[sizeof edits / sizeof edits[0] + 1], early[sizeof edits / sizeof edits[0] + 1];
  std::map<std::string, std::pair<int, int>> lateRanges, earlyRanges;
  for (int share : {0, 1}) {
    braceModule.shareEarly = share;
    BraceDoc d(text);
    StoredStates *out = share ? early : late;
    out[0] = storedStates(d.doc);
    int k = 1;
    for (const auto &e : edits) {
      if (e.text) {
        EditLine(d.doc, &d.view, e.line, e.text);
      } else {
        BeditorFreeLine(d.doc, GetLineByNumber(d.doc, e.line));
        RecolourFrom(d.doc, &d.view, GetLineByNumber(d.doc, e.line));
      }
      out[k++] = storedStates(d.doc);
    }
    (share ? earlyRanges : lateRanges) = d.ranges();
  }
  braceModule.shareEarly = 0;
  for (size_t k = 0; k < sizeof late / sizeof late[0]; k++) {
    const char *after = k ? edits[k - 1].name : "the first colouring";
    EXPECT_EQ(late[k].text, early[k].text) << after;
    EXPECT_EQ(late[k].sameAsAbove, early[k].sameAsAbove) << after;
  }
  EXPECT_EQ(lateRanges, earlyRanges);
  EXPECT_TRUE(early[0].sameAsAbove[3]); // plain lines share
  EXPECT_FALSE(early[0].sameAsAbove[5]); // the head of a has its own state
}

// Lines share scope arrays: a line that opens scopes extends the array of
// the line above it, one that closes scopes shares the deeper array, and a
// line that closes scopes and opens others gets an array of its own, so
// that the entries stored with earlier lines never change (line 5's
// function entry would otherwise show in lines 3 and 4).  Also with the
// states shared at once, and after an edit there.
TEST(LangTemplate, LinesShareScopeArraysWithoutChangingEarlierLines)
{
  const std::string text = "{\n{\nx\n}\nFa {\nx\n}\n}\n";
  const std::vector<std::string> want = {
    "-", "1/0: 1,1,?", "1/0: 1,1,? 2,1,?", "1/0: 1,1,? 2,1,?", "1/0: 1,1,? 1,2,a", "1/0: 1,1,? 2,2,a",
    "1/0: 1,1,? 2,2,a", "1/0: 1,1,?", "1/0:",
  };
  for (int share : {0, 1}) {
    SCOPED_TRACE(share);
    braceModule.shareEarly = share;
    BraceDoc d(text);
    StoredStates s = storedStates(d.doc);
    EXPECT_EQ(s.text, want);
    auto entries = [&](int n) {
      int i;
      BeditorLineBlock *b = BeditorBlockOf(d.doc, GetLineByNumber(d.doc, n), &i, nullptr);
      return ((const ParserState *)BeditorStateAt(b, i))->entries;
    };
    EXPECT_EQ(entries(3), entries(2)); // extended
    EXPECT_EQ(entries(8), entries(3)); // a prefix of a deeper array
    EXPECT_NE(entries(6), entries(3)); // closed and opened: its own
    EditLine(d.doc, &d.view, 6, "{");
    s = storedStates(d.doc);
    EXPECT_EQ(s.text[3], want[3]);
    EXPECT_EQ(s.text[6], "1/0: 1,1,? 2,2,a 3,1,a");
  }
  braceModule.shareEarly = 0;
}

TEST(LangTemplate, NavigationSkipsTheCurrentFunctionAndLineInfoNamesIt)
{
  BraceDoc d("Fa {\nx\n}\nFb {\nx\nx\n}\nx\n");
  BeditorLine *inside = GetLineByNumber(d.doc, 6);
  int back = d.withContext([&] { return d.doc->funcListNavigateProc(-1, 1, BeditorGetLineState(d.doc, inside), 6); });
  EXPECT_EQ(back, 1); // b holds line 6 and is skipped
  int fwd = d.withContext([&] { return d.doc->funcListNavigateProc(1, 1, nullptr, 1); });
  EXPECT_EQ(fwd, 4);
  int s = 0, e = 0, t = 0;
  std::string name = d.withContext([&] { return std::string(d.doc->lineInfoProc(BeditorGetLineState(d.doc, inside), &s, &e, &t)); });
  EXPECT_EQ(name, "b");
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(4, 7));
  s = -1;
  std::string outside = d.withContext(
    [&] { return std::string(d.doc->lineInfoProc(BeditorGetLineState(d.doc, GetLineByNumber(d.doc, 8)), &s, &e, &t)); });
  EXPECT_EQ(outside, "");
  EXPECT_EQ(s, -1);
}

TEST(LangTemplate, NestingDeeperThanTheStackDegradesOnly)
{
  std::string text = "Fa" + std::string(700, '{') + "\nx\n" + std::string(700, '}') + "\nFb {\n}\n";
  BraceDoc d(text);
  auto *st = static_cast<ParserState *>(BeditorGetLineState(d.doc, GetLineByNumber(d.doc, 2)));
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->depth, LANG_STACK_MAX);
  EXPECT_EQ(d.ranges()["b"], std::make_pair(4, 5));
}

// Bytes of the heap in use (the sanitizer's allocator keeps its own count).
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The pools give back the chunks whose nodes all came back, and only those:
// nodes still held keep their contents and stay usable, and nodes taken
// after a trim never lie in memory given back (ASan would stop there).
TEST(LangTemplate, PoolsGiveBackChunksWhoseNodesAllCameBack)
{
  const int count = 40000; // some 25 chunks of arrays of two entries
  std::vector<ScopeEntry *> arrays, kept;
  arrays.reserve(count);
  kept.reserve(count);
  LangTrimPools(1);
  size_t before = heapInUse();
  for (int i = 0; i < count; i++) {
    arrays.push_back(LangNewEntries(2));
    arrays.back()[0].value = i;
  }
  size_t full = heapInUse();
  ASSERT_GT(full, before + ((size_t)1 << 20));
  for (int i = 0; i < count; i++)
    if (i % 10000 == 0) // one node in a few chunks
      kept.push_back(arrays[(size_t)i]);
    else if (i < 2000)
      LangFreeEntries(arrays[(size_t)i]);
  LangTrimPools(0);
  EXPECT_EQ(heapInUse(), full) << "too little came back to be worth a look";
  for (int i = 2000; i < count; i++)
    if (i % 10000 != 0)
      LangFreeEntries(arrays[(size_t)i]);
  LangTrimPools(0);
  EXPECT_LT(heapInUse(), before + ((size_t)1 << 16) * (kept.size() + 2)) << "chunks given back (those of the nodes kept, and the one being handed out, stay)";
  for (size_t i = 0; i < kept.size(); i++)
    EXPECT_EQ(kept[i][0].value, (int)(i * 10000));
  arrays.clear();
  for (int i = 0; i < count; i++) {
    arrays.push_back(LangNewEntries(2));
    arrays.back()[1].value = i;
  }
  for (size_t i = 0; i < kept.size(); i++)
    EXPECT_EQ(kept[i][0].value, (int)(i * 10000)) << "not handed out twice";
  for (ScopeEntry *e : arrays)
    LangFreeEntries(e);
  for (ScopeEntry *e : kept)
    LangFreeEntries(e);
  LangTrimPools(1);
}

} // namespace

// Many keyword tables looked up in turn, more than the lookup keeps at
// once: every answer stays that of the table asked, also when the table
// asked last time sits next to it or was put aside meanwhile; an unsorted
// table is searched whole.
TEST(ScanWords, ManyTablesInTurnEachAnswerForItself)
{
  const int tables = 80;
  std::vector<std::vector<std::string>> words(tables);
  std::vector<std::vector<const char *>> ptrs(tables);
  for (int t = 0; t < tables; t++) {
    // first bytes that differ from table to table, and two words of one
    auto at = [t](int k) { return std::string(1, (char)('a' + (t + k) % 26)) + std::to_string(t); };
    words[t] = {at(0), at(3), at(3) + "e"};
    std::sort(words[t].begin(), words[t].end());
    for (auto &w : words[t])
      ptrs[t].push_back(w.c_str());
  }
  const char *unsorted[] = {"while", "do", "if"};
  for (int round = 0; round < 3; round++)
    for (int t = 0; t < tables; t++) {
      for (int i = 0; i < 3; i++) {
        const std::string &w = words[t][i];
        EXPECT_EQ(i, ScanFindWord(ptrs[t].data(), 3, w.data(), (int)w.size())) << w;
        const std::string &other = words[(t + 1) % tables][i];
        EXPECT_EQ(-1, ScanFindWord(ptrs[t].data(), 3, other.data(), (int)other.size())) << other;
      }
      EXPECT_EQ(-1, ScanFindWord(ptrs[t].data(), 3, words[t][1].data(), 1)); // a word's beginning is no word
      EXPECT_EQ(1, ScanFindWord(unsorted, 3, "do", 2));
      EXPECT_EQ(2, ScanFindWord(unsorted, 3, "if", 2));
    }
}

// A large sorted table: every word is found at its own index, also among
// words of one first byte and one length; what differs from a word in its
// last byte, its length or by a NUL inside is not found.
TEST(ScanWords, LargeTableFindsEveryWordAtItsIndexAndNothingElse)
{
  std::vector<std::string> words;
  for (int i = 0; i < 3000; i++)
    words.push_back(std::to_string(i * 7919 % 100000).insert(0, 1, (char)('a' + i % 3)));
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<const char *> ptrs;
  for (auto &w : words)
    ptrs.push_back(w.c_str());
  const int count = (int)ptrs.size();
  for (int i = 0; i < count; i++) {
    const std::string &w = words[i];
    ASSERT_EQ(i, ScanFindWord(ptrs.data(), count, w.data(), (int)w.size())) << w;
    std::string longer = w + "0", nul = w, changed = w;
    nul.back() = '\0';
    changed.back() = 'x';
    int at = ScanFindWord(ptrs.data(), count, longer.data(), (int)longer.size());
    EXPECT_TRUE(at == -1 || words[at] == longer) << longer;
    EXPECT_EQ(-1, ScanFindWord(ptrs.data(), count, nul.data(), (int)nul.size())) << w;
    EXPECT_EQ(-1, ScanFindWord(ptrs.data(), count, changed.data(), (int)changed.size())) << w;
  }
  EXPECT_EQ(-1, ScanFindWord(ptrs.data(), count, "z1", 2)); // a first byte no word has
}

namespace {

struct TestKeyword {
  const char *word;
  int action;
};
constexpr TestKeyword testKeywords[] = {{"begin", 1}, {"by", 2}, {"do", 3}, {"downto", 4}, {"end", 5}};

} // namespace

// The keyword tables of the block-structured modules: whole words only, in
// any letter case when folding and in their own case otherwise.
TEST(ScanWords, KeywordTablesMatchWholeWordsInTheirCase)
{
  struct Case {
    const char *text;
    bool fold;
    int action; // 0: none
  } cases[] = {
    {"begin", false, 1}, {"BeGiN", true, 1},  {"BeGiN", false, 0}, {"by", true, 2},     {"b", true, 0},
    {"beginx", true, 0}, {"downto", true, 4}, {"DOWN", true, 0},   {"do", false, 3},    {"end", true, 5},
    {"ende", false, 0},  {"", true, 0},       {"x", true, 0},      {"\xc4nd", true, 0},
  };
  for (const Case &c : cases) {
    const TestKeyword *k = LangFindKeyword<testKeywords>(c.text, (int)strlen(c.text), c.fold);
    EXPECT_EQ(c.action, k ? k->action : 0) << c.text << (c.fold ? " folded" : "");
  }
  // folding looks at words shorter than 16 bytes only
  EXPECT_EQ(nullptr, LangFindKeyword<testKeywords>("beginbeginbeginb", 16, true));
}

// Sets of bytes from literals: the bytes of the literal, never NUL, bytes
// above 127 or negative values.
TEST(ScanWords, ByteSetsHoldTheirLiteralsBytesOnly)
{
  for (int c = -300; c < 300; c++) {
    bool in = c > 0 && c < 128 && strchr("$%&()\\", c);
    EXPECT_EQ(in, ScanInSet<"$%&()\\">(c)) << c;
    EXPECT_EQ(in || ScanIsAlnum(c), ScanByteSet("$%&()\\", true)(c)) << c;
  }
}

namespace {

// A reader over a text that hands out at most `chunk` bytes a call and, as
// the editor's reader does when `byLine`, never more than one line.
struct TextReader {
  std::string text;
  size_t at = 0, chunk = 0;
  bool byLine = true;
  bool inPlace = false; // hands out its lines in place, as the editor's reader
  static int read(void *client, char *buffer, int size)
  {
    auto *r = static_cast<TextReader *>(client);
    if (r->inPlace && size >= PARSER_READ_ASK_BYTES && !memcmp(buffer, PARSER_READ_ASK, PARSER_READ_ASK_BYTES))
      return PARSER_READ_IN_PLACE;
    if (r->inPlace && size == PARSER_READ_LINE) {
      if (r->at >= r->text.size())
        return 0;
      size_t nl = std::min(r->text.find('\n', r->at), r->text.size());
      *(const char **)(void *)buffer = r->text.data() + r->at;
      int n = (int)(nl - r->at) + 1;
      r->at = nl + 1;
      return n;
    }
    size_t n = std::min({(size_t)size, r->chunk, r->text.size() - r->at});
    if (r->byLine) {
      size_t nl = r->text.find('\n', r->at);
      if (nl != std::string::npos)
        n = std::min(n, nl + 1 - r->at);
    }
    memcpy(buffer, r->text.data() + r->at, n);
    r->at += n;
    return (int)n;
  }
};

} // namespace

// The input a scanner is shown: the rest of its line, or SCAN_BUFFER_SIZE
// bytes of a longer line (then without newline), whatever the reader hands
// out at a time and whether it copies or hands out lines in place (which
// shows the text's own bytes, and a last line with a newline); tokens taken
// one after another see every byte once.
TEST(ScanInput, TokensSeeTheRestOfTheirLineOrOnePiece)
{
  const int piece = SCAN_BUFFER_SIZE;
  std::string longLine(5 * piece + 123, 'x'), nearFull(piece - 1, 'y'), full(piece, 'z');
  const struct {
    const char *name;
    std::string text;
    size_t chunk;
    bool byLine;
  } cases[] = {
    {"short lines", "ab\ncd\n\nlast", 8192, true},
    {"lines of a piece's length about", nearFull + "\n" + full + "\n" + full + "1\nend\n", 8192, true},
    {"a line of five pieces", "a\n" + longLine + "\nb\n", 8192, true},
    {"many lines a read", std::string(40000, '\n') + "w\nv\n" + longLine, 8192, false},
    {"a byte a read", "one\n" + std::string(piece + 5, 'q') + "\ntwo", 1, true},
  };
  for (const auto &c : cases) {
    for (int step : {1, 7, 4096}) {
      for (bool inPlace : {false, true}) {
        TextReader r{c.text, 0, c.chunk, c.byLine, inPlace};
        ScanInput in{};
        std::string seen;
        size_t at = 0; // the place in the text of in.pos
        for (int calls = 0; calls < 10000000; calls++) {
          int avail = ScanFillLine(&in, TextReader::read, &r);
          if (avail == 0 && !in.hasNewline)
            break;
          size_t nl = c.text.find('\n', at);
          size_t rest = (nl == std::string::npos ? c.text.size() : nl) - at;
          ASSERT_EQ(std::min(rest, (size_t)piece), (size_t)avail) << c.name << " at " << at;
          ASSERT_EQ((nl != std::string::npos || inPlace) && rest < (size_t)piece, in.hasNewline != 0)
            << c.name << " at " << at;
          if (inPlace) {
            ASSERT_EQ(r.text.data() + at, in.buf + in.pos) << c.name; // not copied
          }
          int take = avail == 0 ? 0 : std::min(step, avail);
          seen.append(in.buf + in.pos, (size_t)take);
          in.pos += take;
          at += (size_t)take;
          if (take == 0 && in.hasNewline) { // the newline
            seen += '\n';
            in.pos++;
            at++;
          }
        }
        bool lastEnded = c.text.back() == '\n' || !inPlace;
        EXPECT_EQ(lastEnded ? c.text : c.text + "\n", seen)
          << c.name << ", tokens of " << step << (inPlace ? ", in place" : "");
        ScanRelease(&in);
      }
    }
  }
}
