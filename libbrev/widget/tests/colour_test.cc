// Colouring driver and smart indentation, with a small brace-counting module
// whose state is the brace depth at the start of a line.
#include "doc_test_support.h"
#include "widget/doc_private.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <string.h>

#include <set>

namespace {

struct BraceModule {
  int depth = 0;
  std::vector<int> readSizes;
  std::vector<int> inserted;
  int outliningCalls = 0;
  int levelCap = 1000; // levels above it are reported as it
  int stateSeen = 0;
} bm;

void braceOutlining(ParserReadProc read, ParserEmitProc emit, ParserLineProc lineProc, void *client,
                    int, int, void *state, int)
{
  bm.outliningCalls++;
  bm.depth = state ? *static_cast<int *>(state) : 0;
  for (;;) {
    std::string line;
    char buf[8192];
    bool ended = false;
    while (!ended) {
      int n = read(client, buf, sizeof buf);
      if (n <= 0)
        return;
      bm.readSizes.push_back(n);
      line.append(buf, (size_t)n);
      ended = line.back() == '\n';
    }
    line.pop_back();
    int level = bm.depth - (!line.empty() && line[0] == '}' ? 1 : 0);
    int cls = !line.empty() && line[0] == '#' ? TokenPreprocessor : TokenText;
    for (char c : line) {
      if (c == '{' || c == '}') {
        bm.depth += c == '{' ? 1 : -1;
        emit(client, 1, TokenSpecialChars, 1);
      } else {
        emit(client, 1, c == ' ' && cls == TokenText ? TokenWhiteSpace : cls, 0);
      }
    }
    emit(client, 0, 0, level < 0 ? 0 : level > bm.levelCap ? bm.levelCap : level);
    int *next = new int(bm.depth);
    int ins = -7; // the driver must store it (-1 would ask to replace a state)
    void *old = lineProc(client, next, &ins);
    if (old == PARSER_LINE_STOP) {
      delete next;
      return;
    }
    bm.inserted.push_back(ins);
    bm.stateSeen += _XmBeditorGetParserState(client) == next; // the line that begins
    delete static_cast<int *>(old);
  }
}
void braceFree(void *state, int) { delete static_cast<int *>(state); }
int braceCompare(void *state) { return !state || *static_cast<int *>(state) == bm.depth; }

struct Doc {
  TestView view;
  BeditorDoc *doc;
  Doc(const std::string &text, bool withCompare = true)
  {
    view.s.contextOutlining = 1;
    doc = DocFromText(text, &view);
    BeditorSetProcs(doc, braceOutlining, braceFree, withCompare ? braceCompare : nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr);
    doc->moduleIndent = BEDITOR_MODULE_SMART_INDENT | BEDITOR_MODULE_AUTO_INDENT;
    bm = BraceModule();
  }
  ~Doc()
  {
    FreeDocHeaps(doc);
    BeditorDetachView(doc, &view);
  }
  int edit(int n, const char *text) { return EditLine(doc, &view, n, text); }
  // The line as the user types it: only such lines are ever re-indented.
  int type(int n, const char *text)
  {
    BeditorLine *l = GetLineByNumber(doc, n);
    BeditorSetLineText(doc, l, text, strlen(text));
    l->flags |= BEDITOR_LINE_TYPED;
    return RecolourFrom(doc, &view, l);
  }
};

std::string lines(int n, const char *text)
{
  std::string s;
  for (int i = 0; i < n; i++)
    s += std::string(text) + "\n";
  return s;
}

TEST(BeditorColour, WithoutModuleEveryLineIsPlainText)
{
  TestView view;
  BeditorDoc *doc = DocFromText("a b\n\nc\n", &view);
  BeditorColourDocument(doc, &view);
  for (int i = 1; i <= 4; i++) {
    BeditorLine *l = GetLineByNumber(doc, i);
    EXPECT_EQ(BeditorLineSegCount(l), l->text[0] ? 2 : 1) << i;
    EXPECT_EQ(BeditorSegmentClass(BeditorLineSegments(l)[0]), 0) << i;
    if (l->text[0]) {
      EXPECT_EQ(BeditorSegmentStart(BeditorLineSegments(l)[0]), 0) << i;
    }
  }
  EXPECT_EQ(doc->flags & (BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE),
            BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE);
  BeditorDetachView(doc, &view);
}

TEST(BeditorColour, FullRunThenIncrementalRunsStopWhereStatesMeet)
{
  Doc d("f {\n" + lines(30, "x") + "}\n" + lines(10, "y"));
  EXPECT_EQ(BeditorParseDoc(d.doc, &d.view), 43);
  for (int ins : bm.inserted)
    EXPECT_EQ(ins, 0); // a full run never reports inserted lines
  EXPECT_EQ(bm.stateSeen, 42);
  EXPECT_EQ(d.edit(10, "z"), 3); // 9, 10 and 11
  EXPECT_EQ(d.edit(10, "z {"), 43 - 9 + 1); // depth changes to the end
  EXPECT_EQ(GetLineByNumber(d.doc, 40)->level, 1);
  EXPECT_EQ(d.edit(10, "z"), 43 - 9 + 1);
  EXPECT_EQ(GetLineByNumber(d.doc, 40)->level, 0);
}

TEST(BeditorColour, InsertedLinesAreReportedAsShifts)
{
  Doc d(lines(5, "x"));
  BeditorColourDocument(d.doc, &d.view);
  bm.inserted.clear();
  RecolourFrom(d.doc, &d.view, BeditorNewLine(d.doc, "new", GetLineByNumber(d.doc, 3)));
  ASSERT_GE(bm.inserted.size(), 2u);
  EXPECT_EQ(bm.inserted[0], 1); // the run is incremental
}

TEST(BeditorColour, WithoutCompareTheRunStopsAtTheFirstCleanPair)
{
  for (bool withCompare : {true, false}) {
    Doc d("f {\n" + lines(20, "x") + "}\n", withCompare);
    bm.levelCap = 1; // the depth changes below, the levels do not
    BeditorColourDocument(d.doc, &d.view);
    EXPECT_EQ(d.edit(10, "z {"), withCompare ? 23 - 9 + 1 : 3);
  }
}

TEST(BeditorColour, PreprocessorLinesAreAlwaysRescanned)
{
  Doc d("a\n" + lines(10, "#p") + "b\nc\nd\n");
  BeditorColourDocument(d.doc, &d.view);
  EXPECT_EQ(d.edit(3, "#q"), 10 + 1); // from line 2 through the first plain line
}

TEST(BeditorColour, ReaderHandsOutAtMostOneLinePerCall)
{
  Doc d(std::string(10000, 'a') + "\nb\n");
  BeditorColourDocument(d.doc, &d.view);
  ASSERT_GE(bm.readSizes.size(), 3u);
  EXPECT_EQ(bm.readSizes[0], 8192);
  EXPECT_EQ(bm.readSizes[1], 1809); // 1808 characters and the newline
  EXPECT_EQ(bm.readSizes[2], 2);
}

TEST(BeditorColour, SegmentsStopAtColumn2000)
{
  std::string wide;
  for (int i = 0; i < 1500; i++)
    wide += "a ";
  Doc d(wide + "\n");
  BeditorColourDocument(d.doc, &d.view);
  BeditorLine *l = GetLineByNumber(d.doc, 1);
  int last = 0;
  for (int i = 0; i + 1 < BeditorLineSegCount(l); i++) {
    EXPECT_GE(BeditorSegmentStart(BeditorLineSegments(l)[i]), last);
    last = BeditorSegmentStart(BeditorLineSegments(l)[i]);
  }
  EXPECT_EQ(last, 1998); // a token at column 1999 reaches 2000
  EXPECT_EQ(BeditorLineSegCount(l), 2000); // 1999 one-column segments and the end marker
}

// A full run gives every line new segments; each block is packed again once
// the run has passed it, so no line keeps a piece of its own.  Typed lines
// (pieces of their own, re-indented during the run) among them, at block
// ends too, change nothing in that: every line ends as a fresh colouring of
// the text colours it.
TEST(BeditorColour, AFullRunLeavesEveryPieceInItsBlockPool)
{
  for (bool typed : {false, true}) {
    Doc d("f {\n" + lines(500, "x y z") + "}\n");
    d.view.s.smartIndent = d.view.s.autoIndent = typed;
    d.view.s.expandLeadingTabs = 2;
    const std::set<int> typedLines = {2, 3, 92, 93, 94, 184, 300, 501};
    if (typed)
      for (int n : typedLines) {
        BeditorLine *l = GetLineByNumber(d.doc, n);
        BeditorSetLineText(d.doc, l, "q {", 3);
        l->flags |= BEDITOR_LINE_TYPED;
      }
    BeditorParseDoc(d.doc, &d.view);
    int loose = 0, blocks = 0, n = 1;
    for (BeditorLineBlock *b = d.doc->first; b; b = b->next, blocks++) {
      size_t pieces = 0;
      for (int i = 0; i < b->count; i++, n++) {
        const BeditorLine *l = &b->lines[i];
        bool pooled = b->textPool && l->text >= b->textPool && l->text < b->textPool + b->poolSize;
        // a line re-indented after its block was packed may keep its own
        if (!(typed && typedLines.count(n)))
          loose += !pooled;
        pieces += pooled ? BeditorPieceSize(BeditorLineSegCount(l), l->length) : 0;
        EXPECT_GT(BeditorLineSegCount(l), 0);
      }
      if (!typed) { // the loader's room is given back
        EXPECT_EQ(pieces, b->poolSize) << "block " << blocks;
        EXPECT_LT(malloc_usable_size(b->textPool), pieces + 32) << "block " << blocks;
      }
      // the block's table keeps the states of its lines (here one a line), each once
      std::set<void *> held;
      for (int i = 0; i < b->count; i++)
        if (void *state = BeditorStateAt(b, i))
          held.insert(state);
      EXPECT_EQ(b->stateCount, held.size()) << "block " << blocks;
      EXPECT_EQ(b->stateRoom, b->stateCount) << "block " << blocks;
    }
    EXPECT_GT(blocks, 5);
    EXPECT_EQ(loose, 0) << typed;
    EXPECT_EQ(DumpSegments(GetLineByNumber(d.doc, 4)), "0\"x\" 7\" \" 0\"y\" 7\" \" 0\"z\"");
    Doc fresh(DocText(d.doc));
    BeditorParseDoc(fresh.doc, &fresh.view);
    for (int n = 1; n <= BeditorLineCount(d.doc); n++) {
      ASSERT_EQ(DumpSegments(GetLineByNumber(d.doc, n)), DumpSegments(GetLineByNumber(fresh.doc, n)))
        << "line " << n << " typed " << typed;
    }
    if (typed) {
      EXPECT_STREQ(GetLineByNumber(d.doc, 93)->text, "        q {"); // re-indented in the run
    }
  }
}

// A full run gives the loaded lines their segments where their block's
// pool has them, moving the pieces up in place: whatever the lengths of
// the lines (empty, odd, even, long, past the last segment column), each
// keeps its text and its line end and gets the segments it gets when it
// takes a piece of its own (a typed line), and the pool ends at its last
// piece.
TEST(BeditorColour, SegmentsGivenInThePoolAreThoseOfPiecesOfTheirOwn)
{
  std::string text;
  unsigned r = 7;
  for (int i = 0; i < 700; i++) {
    r = r * 1103515245u + 12345u;
    int len = i == 400 ? 2600 : (r >> 16) % 9 == 0 ? 300 + (int)((r >> 8) % 200) : (int)((r >> 16) % 23);
    std::string line;
    for (int k = 0; k < len; k++)
      line += len < 100 && k % 13 == 5 ? ' ' : (char)('a' + k % 26);
    text += line + (i % 50 == 7 ? "{\n" : i % 50 == 30 ? "}\n" : "\n");
  }
  Doc inPlace(text), own(text);
  BeditorLineBlock *h = nullptr;
  for (BeditorLine *l = GetLineByNumber(own.doc, 1); l; l = NextLine(own.doc, l, &h))
    l->flags |= BEDITOR_LINE_TYPED;
  BeditorParseDoc(inPlace.doc, &inPlace.view);
  BeditorParseDoc(own.doc, &own.view);
  ASSERT_EQ(BeditorLineCount(inPlace.doc), BeditorLineCount(own.doc));
  for (int n = 1; n <= BeditorLineCount(own.doc); n++) {
    BeditorLine *a = GetLineByNumber(inPlace.doc, n), *b = GetLineByNumber(own.doc, n);
    ASSERT_EQ(DumpSegments(a), DumpSegments(b)) << "line " << n;
    ASSERT_EQ(a->level, b->level) << "line " << n;
  }
  EXPECT_TRUE(DocText(inPlace.doc) == text); // and the line ends
  for (BeditorLineBlock *b = inPlace.doc->first; b; b = b->next) {
    size_t pieces = 0;
    for (int i = 0; i < b->count; i++)
      pieces += BeditorPieceSize(BeditorLineSegCount(&b->lines[i]), b->lines[i].length);
    EXPECT_EQ(pieces, b->poolSize);
  }
}

BeditorLine *lineWith(BeditorDoc *doc, int n, const char *text, std::vector<int> classes)
{
  BeditorLine *l = GetLineByNumber(doc, n);
  int len = (int)strlen(text);
  std::vector<BeditorSegment> segs;
  int col = 0;
  for (size_t i = 0; i < classes.size(); i++) {
    segs.push_back(BeditorMakeSegment(col, classes[i]));
    while (col < len && (classes[i] == TokenWhiteSpace) == (text[col] == ' ' || text[col] == '\t'))
      col++;
  }
  segs.push_back(BeditorMakeSegment(len, 0));
  BeditorSetLineContent(doc, l, segs.data(), (int)segs.size(), text, (size_t)len);
  return l;
}

// The style a loaded text shows, the same whatever the chunks it came in.
TEST(BeditorSmartIndent, LoadedTextsShowTheirIndentation)
{
  struct { const char *text; int step; bool tabs; } rows[] = {
    {"int f()\n{\n    a;\n    if (b) {\n        c;\n    }\n}\n", 4, false},
    {"int f()\n{\n  a;\n  if (b) {\n    c;\n  }\n}\n", 2, false},
    {"int f()\n{\n\ta;\n\tif (b) {\n\t\tc;\n\t}\n}\n", 8, true},
    {"{\n    a {\n\tb {\n\t    c;\n\t}\n    }\n}\n", 4, true},          // tabs for whole tab stops
    {"/*\n * one\n * two\n */\nf()\n{\n  a;\n}\n", 2, false},           // comment continuations
    {"def f():\n    if a:\n        if b:\n            c\n    d\n", 4, false}, // steps out of two levels
    {"int main(void)\r\n{\r\n    return 0;\r\n}\r\n", 4, false},
    {"a\n        \n    b", 4, false},                                    // blank lines say nothing
    {"a\nb\n", 0, false},                                               // no indentation
    {"a {\n   b\n\tc {\nd\n }\n}\n", 0, false},                         // each change once: no style
  };
  for (auto &r : rows)
    for (size_t chunk : {(size_t)0, (size_t)1, (size_t)5}) {
      TestView view;
      BeditorDoc *doc = DocFromText(r.text, &view, chunk);
      EXPECT_EQ(doc->indentStep, r.step) << Escape(r.text) << " in chunks of " << chunk;
      EXPECT_EQ(doc->indentTabs != 0, r.tabs) << Escape(r.text) << " in chunks of " << chunk;
      BeditorDetachView(doc, &view);
    }
}

TEST(BeditorSmartIndent, LevelsBecomeBlanksOrTabs)
{
  struct { bool showTabs; bool autoIndent; const char *text; std::vector<int> classes; int level;
           const char *want; } rows[] = {
    {false, false, "x = 1", {0}, 2, "        x = 1"},
    {true, false, "x = 1", {0}, 2, "\t\tx = 1"},
    {false, false, "   x", {7, 0}, 1, "    x"},
    {false, true, "    x", {7, 0}, 1, "    x"},
    {false, false, "# note", {1}, 3, "# note"},          // a comment first: never
  };
  for (auto &r : rows) {
    TestView view;
    view.s.smartIndent = 1;
    view.s.autoIndent = r.autoIndent;
    view.s.showTabs = r.showTabs;
    BeditorDoc *doc = DocFromText("a\nb\n", &view);
    BeditorLine *l = lineWith(doc, 2, r.text, r.classes);
    view.line = 2;
    view.column = (int)strlen(r.text);
    BeditorIndentLine(doc, l, r.level, 4);
    EXPECT_STREQ(l->text, r.want) << r.text;
    EXPECT_EQ(view.column, (int)strlen(r.want)) << r.text; // the cursor follows
    if (strcmp(r.text, r.want)) {
      EXPECT_EQ(BeditorSegmentClass(BeditorLineSegments(l)[0]), TokenWhiteSpace);
    }
    BeditorDetachView(doc, &view);
  }
}

TEST(BeditorSmartIndent, IncrementalIndentationFollowsThePreviousLine)
{
  struct { const char *prev; int prevLevel; int width; const char *want; } rows[] = {
    {"\t  a", 1, 4, "\t    "}, // one level deeper (tab width 2): two blanks more
    {"\t\ta", 2, 1, "\t"},      // one level shallower: one tab dropped
    {"\t    a", 3, 4, "\t  "},  // blanks dropped from the end
    {"    a", 2, 4, "    "},    // same level: a copy
  };
  for (auto &r : rows) {
    TestView view;
    BeditorDoc *doc = DocFromText(std::string(r.prev) + "\nb\n", &view);
    BeditorLine *prev = GetLineByNumber(doc, 1);
    prev->level = (unsigned short)r.prevLevel;
    char *got = BeditorBuildIndent(doc, GetLineByNumber(doc, 2), prev, r.width,
                                   r.width == 1 ? '\t' : ' ', r.width == 1 ? 0 : 2, 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), r.want) << Escape(r.prev);
    free(got);
    BeditorDetachView(doc, &view);
  }
  TestView view;
  BeditorDoc *doc = DocFromText("a\nb\n", &view);
  EXPECT_EQ(BeditorBuildIndent(doc, GetLineByNumber(doc, 2), GetLineByNumber(doc, 1), 2, ' ', 2, 0), nullptr);
  BeditorDetachView(doc, &view);
}

TEST(BeditorSmartIndent, TypedLinesAreIndentedWhileColouring)
{
  Doc d("a {\nb\nx\n}\n");
  d.view.s.smartIndent = 1;
  d.view.s.expandLeadingTabs = 2;
  BeditorColourDocument(d.doc, &d.view);
  EXPECT_STREQ(GetLineByNumber(d.doc, 2)->text, "b"); // unchanged lines keep their text
  EXPECT_EQ(GetLineByNumber(d.doc, 2)->level, 1);
  d.type(2, "c {");
  EXPECT_STREQ(GetLineByNumber(d.doc, 2)->text, "  c {");
  EXPECT_TRUE(GetLineByNumber(d.doc, 2)->flags & BEDITOR_LINE_INDENTED);
  d.type(2, "d"); // no brace: nothing asks for re-indentation
  EXPECT_STREQ(GetLineByNumber(d.doc, 2)->text, "d");
  d.edit(3, "e {"); // changed, not typed (a replace, an undo): left as it is
  EXPECT_STREQ(GetLineByNumber(d.doc, 3)->text, "e {");
}

// Colouring passes, full or incremental, never change text: not with auto
// indentation on, not when the module declares no indentation.
TEST(BeditorSmartIndent, ColouringNeverChangesTextItWasNotTyped)
{
  const std::string text = "a {\n   b\n\tc {\nd\n }\n}\n";
  for (unsigned char module : {0, BEDITOR_MODULE_SMART_INDENT | BEDITOR_MODULE_AUTO_INDENT}) {
    Doc d(text);
    d.doc->moduleIndent = module;
    d.view.s.smartIndent = d.view.s.autoIndent = d.view.s.incrementalIndent = 1;
    d.view.s.expandLeadingTabs = 2;
    BeditorColourDocument(d.doc, &d.view);
    d.edit(1, "a {{"); // changes every level below
    XmBeditorFreeParserInfo(d.doc);
    BeditorColourDocument(d.doc, &d.view);
    EXPECT_EQ(DocText(d.doc), "a {{\n" + text.substr(4));
    d.type(4, "d");
    EXPECT_STREQ(GetLineByNumber(d.doc, 4)->text, module ? "\t  d" : "d"); // after "\tc {"
  }
}

TEST(BeditorSmartIndent, OldIndentationComesBack)
{
  // A text indented by two blanks a level, whose lines 2 and 3 stand out.
  Doc d("a {\n   b\n   c\n}\nf {\n  d\n}\ng {\n  e\n}\n");
  d.view.s.smartIndent = 1;
  d.view.s.autoIndent = 1;
  d.view.s.expandLeadingTabs = 2;
  BeditorColourDocument(d.doc, &d.view); // keeps the first indentation of each line
  d.type(2, "   b");
  EXPECT_STREQ(GetLineByNumber(d.doc, 2)->text, "  b");
  BeditorRestoreIndents(d.doc, &d.view); // the re-indented line gets it back
  EXPECT_STREQ(GetLineByNumber(d.doc, 2)->text, "   b");
  EXPECT_STREQ(GetLineByNumber(d.doc, 3)->text, "   c");
  EXPECT_STREQ(GetLineByNumber(d.doc, 1)->text, "a {");
  EXPECT_EQ(d.doc->flags & BEDITOR_DOC_COLOUR_VALID, 0);
  EXPECT_EQ(BeditorIndentLines(d.doc, &d.view, 1, 3), 3);
  EXPECT_STREQ(GetLineByNumber(d.doc, 2)->text, "  b");
}

// The first indentation of an unchanged line stays in its own text: a full
// colouring copies nothing (no line gets side fields), and the copy is made
// when the text changes; lines keep what is theirs while records move
// (lines taken out and put in, blocks split).
TEST(BeditorSmartIndent, OldIndentationStaysInTheLineUntilItChanges)
{
  std::string text;
  auto first = [](int i) { return std::string((size_t)(i % 7), i % 2 ? ' ' : '\t'); };
  for (int i = 0; i < 200; i++)
    text += first(i) + "w" + std::to_string(i) + "\n";
  Doc d(text);
  d.view.s.smartIndent = d.view.s.autoIndent = 1;
  BeditorColourDocument(d.doc, &d.view);
  for (BeditorLineBlock *b = d.doc->first; b; b = b->next)
    EXPECT_EQ(b->extra, nullptr) << "nothing copied for unchanged lines";
  // A line marked re-indented whose text is still its own gives the same
  // text back when the old indentation is restored.
  BeditorLine *l = GetLineByNumber(d.doc, 3);
  ASSERT_TRUE(BeditorHasOwnOldIndent(d.doc, l));
  std::string before = l->text;
  l->flags |= BEDITOR_LINE_INDENTED;
  BeditorRestoreIndent(d.doc, l);
  EXPECT_EQ(std::string(GetLineByNumber(d.doc, 3)->text), before);
  EXPECT_FALSE(GetLineByNumber(d.doc, 3)->flags & BEDITOR_LINE_INDENTED);
  // Every third line changes: its blanks go, a copy of them is kept.
  for (int i = 0; i < 200; i += 3)
    d.edit(i + 1, ("e" + std::to_string(i)).c_str());
  for (int k = 0; k < 3; k++)
    BeditorFreeLine(d.doc, GetLineByNumber(d.doc, 10));
  for (int k = 0; k < 2; k++)
    BeditorNewLine(d.doc, "new", GetLineByNumber(d.doc, 5));
  for (int k = 0; k < 3; k++)
    BeditorNewLine(d.doc, "new", nullptr);
  for (int n : {40, 120, 150})
    for (int k = 0; k < 5; k++)
      BeditorNewLine(d.doc, "new", GetLineByNumber(d.doc, n));
  int seen = 0;
  for (BeditorLine *l = GetLineByNumber(d.doc, 1); l; l = NextLine(d.doc, l, nullptr)) {
    const char *t = l->text + strspn(l->text, " \t");
    if (*t != 'w' && *t != 'e')
      continue;
    int i = atoi(t + 1);
    SCOPED_TRACE(t);
    seen++;
    EXPECT_EQ(BeditorHasOwnOldIndent(d.doc, l) != 0, *t == 'w');
    const char *old = BeditorGetOldIndent(d.doc, l); // a copy, also of an unchanged line's
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(std::string(old), first(i));
    EXPECT_FALSE(old >= l->text && old < l->text + l->length);
  }
  EXPECT_EQ(seen, 197);
}

} // namespace
