// The host's functions of the editor: loading and writing back, the
// asynchronous load, moving, words, colours, the language module's line
// information, walking, bookmarks and the line and pixel mapping.
#include "widget_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct Access : WidgetHost {
  Widget w = nullptr;
  std::string dir;
  void SetUp() override
  {
    WidgetHost::SetUp();
    w = Make(shell);
    char tmpl[] = "/tmp/beditor_access_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override
  {
    WidgetHost::TearDown();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  std::string LineText(int n)
  {
    BeditorLine *l = GetLineByNumber(Doc(), n);
    return l ? std::string(l->text, (size_t)l->length) : "<none>";
  }
  // Loads through the host's loader in chunks of `chunk` bytes.
  void LoadChunks(const std::string &text, size_t chunk)
  {
    XmBeditorEmptyDoc(w);
    BeditorLoader *ld = XmBeditorStartLoad(w);
    for (size_t at = 0; at < text.size(); at += chunk)
      XmBeditorLoadString(w, ld, text.data() + at, (int)std::min(chunk, text.size() - at));
    XmBeditorStopLoad(w, ld);
    DrawDocument(w);
  }
  std::string Write(const char *name)
  {
    std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_EQ(XmBeditorWriteFile(w, f), 0);
    fclose(f);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool SameBytes(const std::string &a, const std::string &b)
  {
    return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
  }
};

struct WriteRow {
  const char *name;
  std::string text;
};

TEST_F(Access, FilesAreWrittenBackByteForByte)
{
  const WriteRow rows[] = {
      {"lf", "one\ntwo\n"},
      {"crlf", "one\r\ntwo\r\n"},
      {"a_blank", "a\n\n"},
      {"no_final_newline", "one\ntwo"},
      {"only_newline", "\n"},
      {"empty", ""},
      {"nul_bytes", std::string("a\0b\n\0\n", 6)},
      {"tabs", "\tx\ty\n\t\tz\n"},
  };
  for (const WriteRow &r : rows)
    for (size_t chunk : {(size_t)1, (size_t)3, (size_t)4096}) {
      LoadChunks(r.text, chunk);
      std::string orig = dir + "/" + r.name + ".orig";
      std::ofstream(orig, std::ios::binary) << r.text;
      EXPECT_EQ(Write(r.name), r.text) << r.name << " in chunks of " << chunk;
      EXPECT_TRUE(SameBytes(orig, dir + "/" + r.name)) << r.name;
    }
  // Loaded tabs stay under every setting; new lines follow expandLeadingTabs.
  struct TabRow {
    int expand;
    Boolean global;
    const char *newLine;
  } tabs[] = {{0, False, "\ta\tb"}, {4, False, "    a\tb"}, {4, True, "    a   b"}, {3, True, "   a  b"}};
  for (const TabRow &t : tabs) {
    LoadChunks("\tkeep\tme\n", 4096);
    XtVaSetValues(w, XmNexpandLeadingTabs, t.expand, XmNglobalExpandTabs, t.global, NULL);
    XmBeditorGoto(w, 1, 2, 1);
    XmBeditorInsertString(w, "\ta\tb\n");
    EXPECT_EQ(Write("tabs"), std::string("\tkeep\tme\n") + t.newLine + "\n")
        << t.expand << " global " << (int)t.global;
  }
}

struct LoadReport {
  int calls = 0, bytes = 0, finished = 0, error = 0;
} loadReport;
void onLoad(Widget, XtPointer, XtPointer call)
{
  auto *cb = (XmBeditorLoadCallbackStruct *)call;
  loadReport.calls++;
  loadReport.bytes += cb->bytes;
  loadReport.finished += cb->finished;
  loadReport.error += cb->error;
}
bool loadFinished(void *) { return loadReport.finished > 0; }

TEST_F(Access, AnAsynchronousLoadKeepsACrLfSplitBetweenReads)
{
  XtAddCallback(w, XmNbeditorLoad, onLoad, nullptr);
  Show();
  // Into an empty document, and at the cursor of one with text.
  struct Row {
    std::string before;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::string written;
  } rows[] = {
      {"", {"one\r", "\ntwo\r\n"}, {"one", "two", ""}, "one\r\ntwo\r\n"},
      {"", {"a\n", "\n"}, {"a", "", ""}, "a\n\n"},
      {"", {"no", " end"}, {"no end", ""}, "no end"},
      {"tail\r\n", {"one\r", "\ntwo"}, {"one", "twotail", ""}, "one\r\ntwotail\r\n"},
  };
  for (const Row &r : rows) {
    loadReport = {};
    XmBeditorEmptyDoc(w);
    if (!r.before.empty())
      Load(w, r.before);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    XtInputId id = XmBeditorStartLoadFile(w, fds[0]);
    ASSERT_NE(id, 0u);
    std::string all;
    for (const std::string &p : r.pieces) {
      ASSERT_EQ(write(fds[1], p.data(), p.size()), (ssize_t)p.size());
      all += p;
      TvtPump(App(), 60); // each piece is a read of its own
    }
    close(fds[1]);
    TvtPumpUntil(App(), 2000, loadFinished, nullptr);
    close(fds[0]);
    EXPECT_EQ(loadReport.finished, 1);
    EXPECT_EQ(loadReport.bytes, (int)all.size());
    EXPECT_GE(loadReport.calls, (int)r.pieces.size() + 1);
    ASSERT_EQ(XmBeditorGetLineCount(w), (int)r.lines.size()) << all;
    for (size_t i = 0; i < r.lines.size(); i++)
      EXPECT_EQ(LineText((int)i + 1), r.lines[i]) << all;
    EXPECT_EQ(Write("async"), r.written);
  }
  // An editor destroyed while it reads stops reading.
  XmBeditorEmptyDoc(w);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  XmBeditorStartLoadFile(w, fds[0]);
  ASSERT_EQ(write(fds[1], "part", 4), 4);
  TvtPump(App(), 60);
  XtDestroyWidget(XtParent(w));
  ASSERT_EQ(write(fds[1], "more\n", 5), 5);
  TvtPump(App(), 60);
  close(fds[1]);
  close(fds[0]);
}

// Runs the event loop, work procedures too (a timer wakes it up), until
// the editor's load in parts has ended or the deadline has passed.
bool WaitForLoad(XtAppContext app, Widget w, int ms)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (XmBeditorLoadingParts(w) && std::chrono::steady_clock::now() < end) {
    XtAppAddTimeOut(app, 5, [](XtPointer, XtIntervalId *) {}, nullptr);
    XtAppProcessEvent(app, XtIMAll);
  }
  return !XmBeditorLoadingParts(w);
}

// A long file shows its first part at once and loads the rest behind it;
// whatever needs the whole text (writing, moving to the end, the line
// count) gets it at any time, and a load cut short by a new text or by the
// editor going leaves nothing behind.
TEST_F(Access, ALongFileLoadsInPartsBehindItsFirstPage)
{
  // Numbered lines of many lengths, several first parts long, without a
  // final newline.
  std::string text;
  for (int n = 1; text.size() < (6u << 20); n++)
    text += "line " + std::to_string(n) + " " + std::string((size_t)(n % 70), 'x') + "\n";
  text += "the end";
  std::string path = dir + "/long.txt";
  std::ofstream(path, std::ios::binary) << text;
  Show();
  LoadChunks(text, 1 << 20);
  const int total = XmBeditorGetLineCount(w);
  const std::string last = LineText(total);
  XmBeditorEmptyDoc(w);

  // The first page is drawn while the rest is still to load.
  ASSERT_EQ(XmBeditorLoadFileInParts(w, path.c_str()), 0);
  ASSERT_TRUE(XmBeditorLoadingParts(w));
  int shown = BeditorLineCount(B(w).doc);
  EXPECT_GT(shown, 100);
  EXPECT_LT(shown, total / 2);
  XSync(Dpy(), False);
  Pixel fg;
  XtVaGetValues(w, XmNforeground, &fg, NULL);
  EXPECT_GT(CountPixels(w, 0, 0, B(w).textWidth, B(w).textHeight, fg), 50);
  EXPECT_TRUE(XmBeditorLoadingParts(w));
  // Writing while it loads writes all of it.
  std::string saved = Write("saved"); // (no diff of megabytes on failure)
  EXPECT_EQ(saved.size(), text.size());
  EXPECT_TRUE(SameBytes(path, dir + "/saved"));
  EXPECT_FALSE(XmBeditorLoadingParts(w));

  // Left alone, the work procedure loads it all.
  ASSERT_EQ(XmBeditorLoadFileInParts(w, path.c_str()), 0);
  ASSERT_TRUE(WaitForLoad(App(), w, 120000));
  EXPECT_EQ(XmBeditorGetLineCount(w), total);
  EXPECT_EQ(LineText(total), last);

  // Moving to the end from the first page goes to the file's last line.
  ASSERT_EQ(XmBeditorLoadFileInParts(w, path.c_str()), 0);
  String fileEnd = (String) "fileEnd";
  XtCallActionProc(w, "cursorMove", nullptr, &fileEnd, 1);
  EXPECT_FALSE(XmBeditorLoadingParts(w));
  EXPECT_EQ(B(w).cursorLine, total);
  EXPECT_EQ(LineText(total), last);

  // A short file is all there at once; a missing one is an error.
  std::ofstream(dir + "/short.txt", std::ios::binary) << "one\ntwo\n";
  ASSERT_EQ(XmBeditorLoadFileInParts(w, (dir + "/short.txt").c_str()), 0);
  EXPECT_FALSE(XmBeditorLoadingParts(w));
  EXPECT_EQ(Write("short"), "one\ntwo\n");
  EXPECT_EQ(XmBeditorLoadFileInParts(w, (dir + "/missing.txt").c_str()), ENOENT);

  // A new text in the middle of a load takes its place; an editor that
  // goes stops loading.
  ASSERT_EQ(XmBeditorLoadFileInParts(w, path.c_str()), 0);
  LoadChunks("new\n", 4);
  EXPECT_FALSE(XmBeditorLoadingParts(w));
  TvtPump(App(), 60);
  EXPECT_EQ(Write("replaced"), "new\n");
  ASSERT_EQ(XmBeditorLoadFileInParts(w, path.c_str()), 0);
  XtDestroyWidget(XtParent(w));
  TvtPump(App(), 60);
}

TEST_F(Access, GotoWordsAndPositions)
{
  Load(w, kPython);
  Show();
  // Mode 0 sets the cursor quietly; a line that does not exist fails there
  // and means the last line elsewhere.
  EXPECT_TRUE(XmBeditorGoto(w, 3, 4, 0));
  EXPECT_EQ(B(w).cursorLine, 4);
  EXPECT_EQ(B(w).cursorColumn, 2);
  EXPECT_FALSE(XmBeditorGoto(w, 1, 999, 0));
  EXPECT_TRUE(XmBeditorGoto(w, 1, 999, 1));
  EXPECT_EQ(B(w).cursorLine, XmBeditorGetLineCount(w));
  // Without a column the cursor stays, even with a line.
  XmBeditorGoto(w, 5, 4, 1);
  XmBeditorGoto(w, 0, 7, 1);
  EXPECT_EQ(B(w).cursorLine, 4);
  EXPECT_EQ(Doc()->anchorLine, 4);

  struct WordRow {
    const char *line;
    int column;
    const char *word;
    int start;
  } words[] = {{"def walk(top, depth=2):", 5, "walk", 4},  {"def walk(top, depth=2):", 8, "(", 8},
               {"a  b", 1, "  ", 1},                       {"x_1+y", 0, "x_1", 0},
               {"x_1+y", 3, "+", 3},                       {"abc", 3, "", 3}};
  for (const WordRow &r : words) {
    BeditorDoc *doc = XmBeditorCreateDoc();
    BeditorLine *l = BeditorNewLine(doc, r.line, nullptr);
    int start = -1;
    char *word = BeditorGetWord(l, r.column, &start);
    EXPECT_STREQ(word, r.word) << r.line << " @" << r.column;
    EXPECT_EQ(start, r.start) << r.line << " @" << r.column;
    free(word);
    XmBeditorDestroyDoc(doc);
  }
  XmBeditorGoto(w, 7, 4, 1);
  int offset = -1;
  char *word = XmBeditorGetCurrentWord(w, &offset);
  EXPECT_STREQ(word, "walk");
  EXPECT_EQ(offset, 2);
  free(word);
  // The word under a point of the widget window, with its position.
  XmBeditorPosition pos = {};
  int x = B(w).textX + B(w).charWidth * 5, y = B(w).textY + B(w).lineHeight * 3 + 2;
  word = XmBeditorGetWordByXY(w, x, y, &pos);
  EXPECT_STREQ(word, "walk");
  EXPECT_EQ(pos.line, 4);
  free(word);
  XmBeditorGotoXY(w, B(w).charWidth * 2, B(w).lineHeight + 2);
  EXPECT_EQ(B(w).cursorLine, 2);
  EXPECT_EQ(B(w).cursorColumn, 2);
  XmBeditorDropAnchor(w, 3, 1);
  EXPECT_EQ(Doc()->anchorColumn, 2);
  XmBeditorDropAnchor(w, 99, 1);
  EXPECT_EQ(Doc()->anchorColumn, 11);
  int column = -1;
  char *line = XmBeditorGetCurrentLine(w, &column);
  EXPECT_STREQ(line, "import os");
  EXPECT_EQ(column, 2);
  free(line);
  XmBeditorPosition *p = XmBeditorGetPosition(w);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->line, 2);
}

TEST_F(Access, ColoursBrowsingAndTheModulesLineInformation)
{
  Load(w, kPython);
  Show();
  XmBeditorParseDocument(w);
  EXPECT_EQ(XmBeditorGetContext(w, 1, 0), 1) << "the comment's class at the first column";
  EXPECT_EQ(XmBeditorGetContext(w, 1, 1), 1);
  EXPECT_EQ(XmBeditorGetContext(w, 999, 1), 0);
  // Browsing skips the comment and walks the segments down and up.
  BeditorBrowseCursor *c = XmBeditorStartBrowsing(w, 1);
  ASSERT_NE(c, nullptr);
  int cls = -1, start = -1, length = -1;
  char *t = XmBeditorBrowseDown(w, c, &cls, &start, &length);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t + start, (size_t)length), "import");
  std::vector<std::string> seen;
  while ((t = XmBeditorBrowseDown(w, c, &cls, &start, &length)))
    seen.push_back(std::string(t + start, (size_t)length));
  EXPECT_GT(seen.size(), 10u);
  t = XmBeditorBrowseUp(w, c, &cls, &start, &length);
  EXPECT_NE(t, nullptr);
  XmBeditorStopBrowsing(w, c);
  EXPECT_EQ(XmBeditorStartBrowsing(w, 999), nullptr);

  // The function a line is in, through the Python module.
  int s = -1, e = -1, type = -1;
  char *name = XmBeditorGetLineInfo(w, 7, &s, &e, &type);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "walk");
  EXPECT_EQ(s, 4);
  XmBeditorRefreshLineIds(Doc());
  name = XmBeditorGetLineInfoById(w, 14, &s, &e, &type);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Tree.__init__");
  EXPECT_EQ(XmBeditorGetLineInfo(w, 999, &s, &e, &type), nullptr);
  XmBeditorGoto(w, 1, 1, 1);
  EXPECT_EQ(XmBeditorFuncListNavigate(w, 1, ~0u), 4);
}

struct Walked {
  std::vector<std::string> texts;
  std::vector<int> lines, columns, ends;
  int stopAt = 0;
};
int visit(const char *text, XtPointer client, int, int line, int column, int atEnd, int)
{
  auto *wk = (Walked *)client;
  wk->texts.push_back(text);
  wk->lines.push_back(line);
  wk->columns.push_back(column);
  wk->ends.push_back(atEnd);
  return line == wk->stopAt ? 42 : 0;
}

TEST_F(Access, WalkBookmarksAndTheLineMapping)
{
  Load(w, "first line\nsecond\nthird\n");
  Show();
  // Forward from a position: the rest of its line, then whole lines.
  Walked f;
  XmBeditorPosition at = {};
  at.line = 1;
  at.column = 7;
  EXPECT_EQ(XmBeditorWalk(w, visit, (XtPointer)&f, 0, &at), 0);
  EXPECT_EQ(f.texts, (std::vector<std::string>{"line", "second", "third", ""}));
  EXPECT_EQ(f.columns, (std::vector<int>{7, 1, 1, 1}));
  // Backward: the text before the column; a visitor's answer stops it.
  Walked b;
  b.stopAt = 2;
  at.line = 3;
  at.column = 3;
  EXPECT_EQ(XmBeditorWalk(w, visit, (XtPointer)&b, 1, &at), 42);
  EXPECT_EQ(b.texts, (std::vector<std::string>{"th", "second"}));

  // Bookmarks by line id, else by number.
  XmBeditorSetBookmark(w, 2, 5);
  EXPECT_EQ(XmBeditorGetBookmarkLine(w, 5), 2);
  EXPECT_EQ(XmBeditorGetBookmarkLine(w, 6), 0);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 2), 8);
  XmBeditorClearAllBookmarks(w);
  EXPECT_EQ(XmBeditorGetBookmarkLine(w, 5), 0);

  // Lines, visible lines and pixels, with lines 2 and 3 hidden.
  int h = B(w).lineHeight;
  Load(w, "1\n2\n3\n4\n5\n");
  XmBeditorCollapseBlock(w, 1, 3, "one to three", True);
  EXPECT_EQ(XmBeditorGetLineCount(w), 6);
  EXPECT_EQ(XmBeditorGetVisibleLineCount(w), 4);
  EXPECT_EQ(XmBeditorVisibleNumberToLineNumber(w, 2), 4);
  EXPECT_EQ(XmBeditorVisibleNumberToLineNumber(w, 9), -1);
  EXPECT_EQ(XmBeditorLineNumberToVisibleNumber(w, 5), 3);
  EXPECT_EQ(XmBeditorLineNumberToVisibleNumber(w, 3), 1);
  EXPECT_EQ(XmBeditorGetLineDocY(w, 4), h);
  EXPECT_EQ(XmBeditorGetLineDocY(w, 99), -1);
  EXPECT_EQ(XmBeditorGetLineNumberByDocY(w, 2 * h + 1), 5);
  EXPECT_EQ(XmBeditorGetLineNumberByY(w, B(w).textY + h + 1), 4);
  EXPECT_EQ(XmBeditorGetLineNumberByDocY(w, 50 * h), -1);
  EXPECT_EQ(XmBeditorGetLineVisibleNumberByY(w, 0), 1);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 2), 16);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 99), -1);
  // Going to a hidden line by id opens its block.
  XmBeditorRefreshLineIds(Doc());
  EXPECT_TRUE(XmBeditorGotoLineId(w, 3));
  EXPECT_EQ(B(w).cursorLine, 3);
  EXPECT_EQ(XmBeditorGetVisibleLineCount(w), 6);
}

TEST_F(Access, DocumentsViewsAndDrawing)
{
  Widget second = Make(shell, {}, "second");
  XmBeditorSetDoc(second, XmBeditorGetDoc(w));
  EXPECT_EQ(XmBeditorGetNextEditor(w), second);
  EXPECT_EQ(XmBeditorGetNextEditor(second), w);
  EXPECT_EQ(XmBeditorGetRefCount(w), 2);
  int count = 0;
  Widget *all = XmBeditorGetAllEditors(w, &count);
  ASSERT_EQ(count, 2);
  XtFree((char *)all);
  // Emptying gives the widget a document of its own.
  Load(w, "text\n");
  XmBeditorEmptyDoc(w);
  EXPECT_EQ(XmBeditorGetNextEditor(w), w);
  EXPECT_EQ(XmBeditorGetRefCount(w), 1);
  EXPECT_EQ(XmBeditorGetRefCount(second), 1);
  EXPECT_EQ(XmBeditorGetLineCount(w), 1);
  EXPECT_EQ(XmBeditorGetLineCount(second), 2);
  // Suspended drawing refuses the actions' edits and reports both ways.
  Show();
  XmBeditorStopDrawing(w);
  EXPECT_TRUE(B(w).suspended);
  XmBeditorInsertString(w, "quiet");
  XmBeditorResumeDrawing(w, True);
  EXPECT_FALSE(B(w).suspended);
  EXPECT_EQ(LineText(1), "quiet");
}

TEST_F(Access, AltApostropheInsertsAPairAroundANewline)
{
  Load(w, "x\n");
  Show();
  XmBeditorSetUndoDepth(w, 10);
  String params[] = {(String) "apostrophe", (String) "\n", (String) "apostrophe"};
  XtCallActionProc(w, "insertString", nullptr, params, 3);
  String left[] = {(String) "left", (String) "left", (String) "left"};
  XtCallActionProc(w, "cursorMove", nullptr, left, 3);
  EXPECT_EQ(LineText(1), "'");
  EXPECT_EQ(LineText(2), "'x");
  EXPECT_EQ(B(w).cursorLine, 1);
  EXPECT_EQ(B(w).cursorColumn, 0);
}

} // namespace
