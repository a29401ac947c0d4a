// Collapsed blocks, and the difference display's holes, spreads and
// frames, on the editor widget.
#include "widget_host.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct Shape : WidgetHost {
  Widget w = nullptr;
  std::string text;
  void SetUp() override
  {
    WidgetHost::SetUp();
    w = Make(shell);
    for (int i = 1; i <= 40; i++)
      text += "row " + std::to_string(i) + "\n";
    Load(w, text);
    XmBeditorSetUndoDepth(w, 50);
    Show();
  }
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  std::string LineText(int n)
  {
    BeditorLine *l = GetLineByNumber(Doc(), n);
    return l ? std::string(l->text, (size_t)l->length) : "<none>";
  }
  int Depth(int n) { return BeditorGetCollapseDepth(Doc(), GetLineByNumber(Doc(), n)); }
  bool Hidden(int n) { return XmBeditorGetLineStatus(w, n) & 16; }
  std::string Written()
  {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    EXPECT_EQ(XmBeditorWriteFile(w, f), 0);
    fclose(f);
    std::string out(buf, size);
    free(buf);
    return out;
  }
};

TEST_F(Shape, CollapsedBlocksHideNestAndShowTheirLabels)
{
  EXPECT_EQ(XmBeditorCollapseBlock(w, 5, 5, "none", True), 0);
  XmBeditorGoto(w, 1, 15, 1);
  ASSERT_EQ(XmBeditorCollapseBlock(w, 10, 20, "ten to twenty", True), 1);
  EXPECT_FALSE(Hidden(10));
  for (int n : {11, 15, 20})
    EXPECT_TRUE(Hidden(n)) << n;
  EXPECT_FALSE(Hidden(21));
  EXPECT_EQ(B(w).cursorLine, 10) << "the cursor leaves the hidden lines for the head";
  EXPECT_EQ(B(w).leftSpace, B(w).lineHeight) << "room for the marks";
  // Collapsing it again changes nothing; a new range replaces the old.
  XmBeditorCollapseBlock(w, 10, 20, "ten to twenty", True);
  EXPECT_EQ(Depth(15), 1);
  XmBeditorCollapseBlock(w, 10, 16, "ten to sixteen", True);
  EXPECT_EQ(Depth(15), 1);
  EXPECT_FALSE(Hidden(17));
  XmBeditorCollapseBlock(w, 10, 20, "ten to twenty", True);
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_collapsed_block");

  // Nested: an outer block over an inner one, both collapsed.
  XmBeditorExpandBlock(w, 10);
  XmBeditorCollapseBlock(w, 12, 15, "inner", True);
  XmBeditorCollapseBlock(w, 10, 30, "outer", True);
  EXPECT_EQ(Depth(13), 2);
  XmBeditorExpandBlock(w, 10);
  EXPECT_TRUE(Hidden(13));
  EXPECT_FALSE(Hidden(12));
  EXPECT_FALSE(Hidden(25));

  // A long label keeps its first 79 characters.
  std::string longLabel(100, 'L');
  XmBeditorCollapseBlock(w, 32, 34, longLabel.c_str(), True);
  XmBeditorCollapsedBlockRec *recs = nullptr;
  int n = XmBeditorGetCollapsedBlocks(w, &recs);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(recs[0].first, 10);
  EXPECT_EQ(recs[0].collapsed, 0);
  EXPECT_EQ(recs[1].first, 12);
  EXPECT_EQ(recs[1].collapsed, 1);
  EXPECT_EQ(std::string(recs[2].label), std::string(79, 'L'));

  // Saved with the file's state and restored on a fresh load.
  Widget other = Make(shell, {}, "other");
  Load(other, text);
  XmBeditorSetCollapsedBlocks(other, recs, n);
  XtFree((char *)recs);
  BeditorDoc *od = XmBeditorGetDoc(other);
  EXPECT_EQ(BeditorGetCollapseDepth(od, GetLineByNumber(od, 13)), 1);
  EXPECT_EQ(BeditorGetCollapseDepth(od, GetLineByNumber(od, 33)), 1);
  EXPECT_EQ(BeditorGetCollapseDepth(od, GetLineByNumber(od, 25)), 0);
  EXPECT_EQ(XmBeditorGetVisibleLineCount(other), XmBeditorGetVisibleLineCount(w));

  // Blocks follow lines added above them.
  XmBeditorGoto(w, 1, 1, 1);
  XmBeditorInsertString(w, "new\n");
  recs = nullptr;
  XmBeditorGetCollapsedBlocks(w, &recs);
  EXPECT_EQ(recs[1].first, 13);
  EXPECT_EQ(recs[1].last, 16);
  XtFree((char *)recs);
  EXPECT_TRUE(Hidden(14));

  // Removing every block gives the margin back.
  XmBeditorRemoveAllBlocks(w);
  EXPECT_EQ(XmBeditorGetCollapsedBlocks(w, &recs), 0);
  EXPECT_EQ(recs, nullptr);
  EXPECT_EQ(B(w).leftSpace, 0);
  EXPECT_EQ(XmBeditorGetVisibleLineCount(w), XmBeditorGetLineCount(w));
}

// A collapsed block's head shows its label template expanded: %f and %t
// its first and last line, %i the module's line information, %x x.
TEST_F(Shape, CollapsedBlockHeadsShowTheirExpandedLabels)
{
  struct Row {
    const char *label, *shown;
  } rows[] = {
      {"%f-%t", "2-5"}, {"lines %f to %t", "lines 2 to 5"}, {"100%% %x", "100% x"},
      {"end %", "end "}, {"", ""},                          {"plain", "plain"},
  };
  for (const Row &r : rows) {
    ASSERT_EQ(XmBeditorCollapseBlock(w, 2, 5, r.label, True), 1);
    BeditorCollapsedBlock *blk = (BeditorCollapsedBlock *)Doc()->collapsed;
    char *shown = BeditorBlockLabel(Doc(), blk, GetLineByNumber(Doc(), 2));
    EXPECT_STREQ(shown, r.shown) << r.label;
    free(shown);
  }
  // The head is drawn as the expanded text: pixel for pixel the head of a
  // block whose label is that text already (the cursor away on line 1).
  XmBeditorCollapseBlock(w, 2, 5, "%f-%t", True);
  XmBeditorCollapseBlock(w, 10, 13, "2-5", True);
  XmBeditorGoto(w, 1, 1, 1);
  TvtPump(App(), 50);
  ASSERT_EQ(B(w).voffset, 0);
  auto row = [&](int visible) {
    XImage *im = XGetImage(Dpy(), B(w).textWindow, 0, LineTop(w, visible) + 1, 12u * (unsigned)B(w).charWidth,
                           (unsigned)B(w).lineHeight - 2, AllPlanes, ZPixmap);
    std::string bytes = im ? std::string(im->data, (size_t)im->bytes_per_line * (size_t)im->height) : "";
    if (im)
      XDestroyImage(im);
    return bytes;
  };
  std::string expanded = row(2), literal = row(10 - 3);
  ASSERT_FALSE(expanded.empty());
  EXPECT_TRUE(expanded == literal) << "the head of lines 2-5 does not show \"2-5\"";
  EXPECT_FALSE(expanded == row(3)) << "the head shows nothing";
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_block_labels");

  // %i: the module's information of the head line (here the function).
  Widget other = Make(shell, {}, "other");
  Load(other, "def alpha():\n    x = 1\n    y = 2\n    return x\n");
  int start = 0, end = 0, type = 0;
  const char *info = XmBeditorGetLineInfo(other, 2, &start, &end, &type);
  ASSERT_TRUE(info && *info) << "the module tells nothing of line 2";
  BeditorDoc *od = XmBeditorGetDoc(other);
  BeditorCollapsedBlock *blk = BeditorDefineBlock(od, 2, 4, "[%i] %f");
  char *shown = BeditorBlockLabel(od, blk, GetLineByNumber(od, 2));
  EXPECT_EQ(std::string(shown), "[" + std::string(info) + "] 2");
  free(shown);
  od->lineInfoProc = nullptr;
  shown = BeditorBlockLabel(od, blk, GetLineByNumber(od, 2));
  EXPECT_STREQ(shown, "[] 2") << "without line information %i is empty";
  free(shown);
}

TEST_F(Shape, SelectionsAndHiddenRanges)
{
  // Collapsing over the selection removes it; selecting a block's lines
  // collapses them under a label.
  XmBeditorGoto(w, 1, 3, 1);
  XmBeditorSelect(w, 12, 0);
  XmBeditorCollapseSelection(w, "selected");
  EXPECT_FALSE(Doc()->flags & BEDITOR_DOC_SELECTION);
  EXPECT_TRUE(Hidden(4));
  EXPECT_TRUE(UncollapseLine(Doc(), GetLineByNumber(Doc(), 4)));
  EXPECT_FALSE(Hidden(4));
  EXPECT_FALSE(UncollapseLine(Doc(), GetLineByNumber(Doc(), 4)));
  // A pointer selection on a collapsed head opens the block and selects
  // nothing.
  XmBeditorCollapseBlock(w, 10, 20, "ten", True);
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.display = Dpy();
  press.xbutton.window = B(w).textWindow;
  press.xbutton.x = 3;
  press.xbutton.y = (XmBeditorLineNumberToVisibleNumber(w, 10) - 1) * B(w).lineHeight + 2;
  XtCallActionProc(w, "selectRegion", &press, nullptr, 0);
  EXPECT_FALSE(Hidden(15));
  EXPECT_FALSE(Doc()->flags & BEDITOR_DOC_SELECTION);
  // Lines hidden without a block.
  EXPECT_EQ(XmBeditorHideLines(w, 20, 3), 3);
  EXPECT_TRUE(Hidden(20));
  EXPECT_TRUE(Hidden(22));
  EXPECT_EQ(XmBeditorHideLines(w, 40, 5), -1);
}

TEST_F(Shape, HolesSpreadsAndFramesShapeTheView)
{
  ASSERT_EQ(XmBeditorMakeHole(w, 2, 2), 0);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 3), 1);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 4), 1);
  EXPECT_EQ(LineText(5), "row 3");
  EXPECT_TRUE(B(w).framesOrHoles);
  EXPECT_EQ(XmBeditorMakeHole(w, 999, 1), -1);
  ASSERT_EQ(XmBeditorMakeHole(w, 0, 1), 0); // at the very top
  EXPECT_EQ(XmBeditorGetLineStatus(w, 1), 1);
  EXPECT_EQ(LineText(2), "row 1");

  // Spreads: a count of 1 adds nothing, 3 adds two lines.
  int before = XmBeditorGetLineCount(w);
  XmBeditorSpreadLine(w, 8, 1);
  EXPECT_EQ(XmBeditorGetLineCount(w), before);
  XmBeditorSpreadLine(w, 8, 3);
  EXPECT_EQ(XmBeditorGetLineCount(w), before + 2);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 9), 2);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 10), 2);
  EXPECT_EQ(XmBeditorResizeHoleOrSpread(w, 9, -5), 0); // only the spreads go
  EXPECT_EQ(LineText(9), "row 6");
  EXPECT_EQ(XmBeditorResizeHoleOrSpread(w, 9, 1), -1) << "an ordinary line";
  EXPECT_EQ(XmBeditorResizeHoleOrSpread(w, 4, 2), 0);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 7), 1);
  EXPECT_EQ(LineText(8), "row 3");

  // Frames: a range already framed at either end is left alone; spreading
  // the bottom line moves the bottom mark down.
  int first = 20;
  XmBeditorDrawFrame(w, first, 3);
  BeditorDoc *doc = Doc();
  auto frame = [&](int n) { return BeditorGetLineFrame(doc, GetLineByNumber(doc, n)); };
  EXPECT_EQ(frame(20), 1);
  EXPECT_EQ(frame(21), 4);
  EXPECT_EQ(frame(22), 2);
  XmBeditorDrawFrame(w, 22, 2);
  EXPECT_EQ(frame(23), 0);
  XmBeditorDrawFrame(w, 25, 1);
  EXPECT_EQ(frame(25), 3);
  XmBeditorSpreadLine(w, 22, 3);
  EXPECT_EQ(frame(22), 4);
  EXPECT_EQ(frame(23), 4);
  EXPECT_EQ(frame(24), 2);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 24), 2 | 4);
  XtVaSetValues(w, XmNdiffModeOn, True, XmNholeColor, Named(w, "gray60"), NULL);
  DrawDocument(w);
  TvtPump(App(), 50);
  // the hole lines show in their colour
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 1) + 1, 200, B(w).lineHeight - 2, Named(w, "gray60")), 100);
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_holes_frames");

  // A selection dragged down out of a frame stops inside it, before the
  // spread lines at its end.
  XmBeditorGoto(w, 1, 21, 1);
  XmBeditorDropAnchor(w, 1, 21);
  XmBeditorPosition to = {};
  to.line = 27;
  to.column = 2;
  XmBeditorSpreadSelection(w, &to, 0);
  EXPECT_EQ(Doc()->selection[0].endLine, 22);
  XmBeditorUnselect(w);
  XmBeditorDrawFrame(w, 30, 3);
  XmBeditorDropAnchor(w, 1, 29);
  to.line = 35;
  XmBeditorSpreadSelection(w, &to, 0);
  EXPECT_EQ(Doc()->selection[0].endLine, 32) << "the frame's bottom line";
  XmBeditorUnselect(w);

  // Holes and spreads are never written.
  std::string expect;
  for (int i = 1; i <= 40; i++)
    expect += "row " + std::to_string(i) + "\n";
  EXPECT_EQ(Written(), expect);
}

// Frames are drawn beside their lines in the shadow colours of the hole
// colour: light left and top edges, dark right and bottom ones; unframed
// lines get edges in the hole colour; edits inside a frame keep it whole.
TEST_F(Shape, FramesAreDrawnInTheHoleColoursShadows)
{
  const int t = 3;
  Pixel hole = Named(w, "gray60");
  Pixel fg, light, dark, select;
  XmGetColors(XtScreen(w), w->core.colormap, hole, &fg, &light, &dark, &select);
  // (a left space keeps the text clear of the left edge)
  XtVaSetValues(w, XmNholeColor, hole, XmNeditorShadowThickness, t, XmNleftSpace, 8, NULL);
  XmBeditorDrawFrame(w, 3, 3);
  XmBeditorDrawFrame(w, 7, 1);
  XtVaSetValues(w, XmNdiffModeOn, True, NULL);
  TvtPump(App(), 50);
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_frames");
  const int lh = B(w).lineHeight, width = B(w).textWidth, mid = width / 2;
  // Whole strips of one colour: the left and right edges of a line, and a
  // band of t rows at its top or bottom, in the middle of the view.
  auto left = [&](int v, Pixel c) { return CountPixels(w, 0, LineTop(w, v) + t, t, lh - 2 * t, c) == t * (lh - 2 * t); };
  auto right = [&](int v, Pixel c) {
    return CountPixels(w, width - t, LineTop(w, v) + t, t, lh - 2 * t, c) == t * (lh - 2 * t);
  };
  auto topBand = [&](int v, Pixel c) { return CountPixels(w, mid, LineTop(w, v), 20, t, c) == 20 * t; };
  auto bottomBand = [&](int v, Pixel c) { return CountPixels(w, mid, LineTop(w, v) + lh - t, 20, t, c) == 20 * t; };
  const struct {
    int line;
    bool framed, top, bottom;
  } rows[] = {
      {2, false, false, false}, {3, true, true, false}, {4, true, false, false},
      {5, true, false, true},   {6, false, false, false}, {7, true, true, true},
  };
  auto check = [&](const char *when) {
    for (const auto &r : rows) {
      SCOPED_TRACE(std::string(when) + ", line " + std::to_string(r.line));
      EXPECT_TRUE(left(r.line, r.framed ? light : hole));
      EXPECT_TRUE(right(r.line, r.framed ? dark : hole));
      EXPECT_EQ(r.top, topBand(r.line, light));
      EXPECT_EQ(r.bottom, bottomBand(r.line, dark));
      EXPECT_FALSE(topBand(r.line, hole) || bottomBand(r.line, hole)) << "no band on other lines";
    }
  };
  check("drawn");
  // A line inside the frame redrawn alone after an edit keeps its edges.
  XmBeditorGoto(w, 1, 4, 1);
  XmBeditorInsertString(w, (char *)"more ");
  TvtPump(App(), 50);
  EXPECT_EQ(LineText(4).substr(0, 5), "more ");
  check("after an edit");
  // Without the difference mode there are no frames.
  XtVaSetValues(w, XmNdiffModeOn, False, NULL);
  TvtPump(App(), 50);
  EXPECT_EQ(0, CountPixels(w, 0, LineTop(w, 4), t, lh, light));
  EXPECT_EQ(0, CountPixels(w, width - t, LineTop(w, 4), t, lh, dark));
  EXPECT_EQ(0, CountPixels(w, mid, LineTop(w, 3), 20, t, light));
}

TEST_F(Shape, ReplacingAndReadingBackRanges)
{
  EXPECT_EQ(XmBeditorReplaceBlock(w, 10, 3, "one line"), 0);
  EXPECT_EQ(LineText(10), "one line");
  EXPECT_EQ(XmBeditorGetLineStatus(w, 11), 2);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 12), 2);
  EXPECT_EQ(LineText(13), "row 13");
  char *got = XmBeditorGetLines(w, 8, 5);
  EXPECT_STREQ(got, "row 8\nrow 9\none line"); // up to the spread
  free(got);
  EXPECT_EQ(XmBeditorGetLines(w, 11, 2), nullptr);
  EXPECT_EQ(XmBeditorGetLines(w, 999, 2), nullptr);
  // A text of several lines over spreads makes them text again.
  EXPECT_EQ(XmBeditorReplaceBlock(w, 10, 3, "a\nb\nc"), 0);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 11), 0);
  got = XmBeditorGetLines(w, 10, 3);
  EXPECT_STREQ(got, "a\nb\nc");
  free(got);
  // Past the end: the lines that could not be filled are counted.
  int last = XmBeditorGetLineCount(w);
  EXPECT_EQ(XmBeditorReplaceBlock(w, last, 3, "x\ny\nz"), 2);
  // Each replacement is one undo step, holes too.
  XmBeditorUndo(w);
  XmBeditorUndo(w);
  got = XmBeditorGetLines(w, 10, 1);
  EXPECT_STREQ(got, "one line");
  free(got);
  EXPECT_EQ(XmBeditorHoleBlock(w, 30, 2), 0);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 31), 1);
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(31), "row 31");
  EXPECT_EQ(XmBeditorHoleBlock(w, 999, 2), -1);
}

TEST_F(Shape, HolesAndSpreadsNeverShiftUndo)
{
  // An edit, then holes and spreads inserted above it: undo takes back the
  // edit on its own line and leaves the shaping alone.
  XmBeditorGoto(w, 5, 20, 1);
  XmBeditorInsertString(w, "EDIT");
  EXPECT_EQ(LineText(20), "row EDIT20");
  XmBeditorMakeHole(w, 3, 2);
  XmBeditorSpreadLine(w, 10, 3);
  EXPECT_EQ(LineText(24), "row EDIT20");
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(24), "row 20");
  EXPECT_EQ(XmBeditorGetLineStatus(w, 4), 1);
  EXPECT_EQ(XmBeditorGetLineStatus(w, 12), 2);
  for (int n : {1, 3, 6, 10, 13, 23, 25})
    EXPECT_EQ(LineText(n).rfind("row ", 0), 0u) << n;
  // Redo puts it back in the same place; a hole taken out again keeps it.
  XmBeditorRedo(w);
  EXPECT_EQ(LineText(24), "row EDIT20");
  XmBeditorResizeHoleOrSpread(w, 4, -2);
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(22), "row 20");
}

} // namespace
