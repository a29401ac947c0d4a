// The editor widget on the test display: class and resources, redisplay of
// a coloured Python document, scroll bars, two views of one document,
// exposures and long documents packed away from the view.  A small host makes the widgets with XmCreateScrolledBrev and
// gives them the Python module's procedures.
#include "lang_test_support.h"
#include "widget_host.h"

#include <algorithm>

namespace {

using Host = WidgetHost;

TEST_F(Host, DefaultsDrawEveryClassInTheServerFontFixed)
{
  Widget w = Make(shell);
  Load(w, kPython);
  Show();
  XFontStruct *fixed = XLoadQueryFont(dpy, "fixed");
  ASSERT_NE(fixed, nullptr);
  ASSERT_NE(B(w).slots[0].font, nullptr);
  EXPECT_EQ(B(w).slots[0].font->max_bounds.width, fixed->max_bounds.width);
  EXPECT_EQ(B(w).slots[0].font->ascent, fixed->ascent);
  for (int cls = 0; cls < 32; cls++)
    EXPECT_EQ(_XmBeditorSlotOf((XmBeditorWidget)w, cls), 0) << cls;
  EXPECT_EQ(B(w).lineHeight, fixed->ascent + fixed->descent + 1);
  // The default tab stop: "iW.MiW.M" in font 0, rounded to whole characters.
  EXPECT_EQ(B(w).tabstopList[0], 8 * fixed->max_bounds.width);
  EXPECT_EQ(B(w).tabstopList[1], 0);
  // Lines are drawn in the foreground.
  Pixel fg = ((XmBeditorWidget)w)->primitive.foreground;
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 2), 60, B(w).lineHeight, fg), 10);
  XFreeFont(dpy, fixed);
  TvtScreenshot(dpy, XtWindow(shell), "beditor_defaults");
}

TEST_F(Host, PythonIsDrawnInTheClassFontsAndColours)
{
  XrmDatabase db = XtDatabase(dpy);
  XrmPutStringResource(&db, "*coloured.font1", "fixed");
  XrmPutStringResource(&db, "*coloured.font1Color", "forest green");
  XrmPutStringResource(&db, "*coloured.font2", "-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1");
  XrmPutStringResource(&db, "*coloured.font2Color", "blue");
  XrmPutStringResource(&db, "*coloured.font4", "fixed");
  XrmPutStringResource(&db, "*coloured.font4Color", "dark orange");
  XrmPutStringResource(&db, "*coloured.bookmarkColor", "light blue");
  Widget w = Make(shell, {{(String) "showLineNumbers", True}}, "coloured");
  Load(w, kPython);
  BeditorDoc *doc = XmBeditorGetDoc(w);
  BeditorSetBookmark(doc, GetLineByNumber(doc, 2), 1);
  GetLineByNumber(doc, 2)->flags |= BEDITOR_LINE_REDRAW;
  Show();
  DrawDocument(w);
  TvtPump(app, 50);
  int lh = B(w).lineHeight, cw = B(w).charWidth;
  EXPECT_NE(B(w).leftMargin, 0);
  // Line 1 is a comment (class 1), "def" of line 4 a reserved word (2),
  // the docstring of line 5 a string (4).
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 1), 11 * 6, lh, Named(w, "forest green")), 10);
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 4), 3 * 7, lh, Named(w, "blue")), 10);
  EXPECT_EQ(CountPixels(w, 0, LineTop(w, 4), 3 * 7, lh, Named(w, "forest green")), 0);
  EXPECT_GT(CountPixels(w, B(w).tabstopList[0], LineTop(w, 5), 60, lh, Named(w, "dark orange")), 10);
  // The bookmarked line is filled to the right edge, its text standing on
  // the fill.
  EXPECT_EQ(CountPixels(w, 20 * cw, LineTop(w, 2) + 1, 40, lh - 2, Named(w, "light blue")), 40 * (lh - 2));
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 2) + 1, 9 * cw, lh - 2, Named(w, "light blue")), 9 * cw * (lh - 2) / 2);
  EXPECT_EQ(CountPixels(w, 20 * cw, LineTop(w, 3) + 1, 40, lh - 2, Named(w, "light blue")), 0);
  // A tab leaves blank up to the stop; 1 and 127 are caret pairs.
  Pixel fg = ((XmBeditorWidget)w)->primitive.foreground;
  EXPECT_EQ(CountPixels(w, 0, LineTop(w, 6), B(w).tabstopList[0], lh, fg), 0);
  int ctlX = 7 * 6; // after: ctl = "
  EXPECT_GT(CountPixels(w, ctlX, LineTop(w, 10), 4 * 6, lh, Named(w, "dark orange")), 20);
  TvtScreenshot(dpy, XtWindow(shell), "beditor_python");
}

TEST_F(Host, ScrollBarsFollowTheExtentAndALongLineIsDrawnAndEdited)
{
  Widget w = Make(shell);
  std::string text;
  for (int i = 1; i <= 60; i++)
    text += "line " + std::to_string(i) + "\n";
  Load(w, text);
  Show();
  int lh = B(w).lineHeight, cw = B(w).charWidth;
  int max = 0, slider = 0;
  XtVaGetValues(B(w).verticalScrollBar, XmNmaximum, &max, XmNsliderSize, &slider, NULL);
  EXPECT_EQ(max, 61 * lh);
  EXPECT_EQ(slider, B(w).textHeight - B(w).bottomRemainder);
  XtVaGetValues(B(w).horizontalScrollBar, XmNmaximum, &max, XmNsliderSize, &slider, NULL);
  EXPECT_EQ(max, B(w).textWidth) << "a short document fits";

  // A line of 100,000 characters: the extent reaches its end, and scrolled
  // there its last characters are drawn.
  std::string longLine(100000, 'x');
  longLine.replace(longLine.size() - 3, 3, "END");
  BeditorDoc *doc = XmBeditorGetDoc(w);
  BeditorSetLineText(doc, GetLineByNumber(doc, 1), longLine.data(), longLine.size());
  BeditorMarkDirty(doc, GetLineByNumber(doc, 1));
  BeditorRefresh(w);
  TvtPump(app, 50);
  XtVaGetValues(B(w).horizontalScrollBar, XmNmaximum, &max, NULL);
  EXPECT_GE(max, 100000 * cw);
  SetupView(w, 100000 * cw - B(w).textWidth + cw, 0);
  TvtPump(app, 50);
  Pixel fg = ((XmBeditorWidget)w)->primitive.foreground;
  int endX = 100000 * cw - B(w).hoffset;
  EXPECT_GT(CountPixels(w, endX - 3 * cw, LineTop(w, 1), 3 * cw, lh, fg), 10);
  EXPECT_EQ(CountPixels(w, endX, LineTop(w, 1), B(w).textWidth - endX, lh, fg), 0);
  // Edited at its end: the change shows without scrolling.
  longLine += "!!!!";
  BeditorSetLineText(doc, GetLineByNumber(doc, 1), longLine.data(), longLine.size());
  BeditorMarkDirty(doc, GetLineByNumber(doc, 1));
  BeditorRefresh(w);
  TvtPump(app, 50);
  EXPECT_GT(CountPixels(w, endX, LineTop(w, 1), 4 * cw, lh, fg), 4);
  TvtScreenshot(dpy, XtWindow(shell), "beditor_long_line");
}

TEST_F(Host, TwoViewsOfOneDocumentStayInStep)
{
  XtVaSetValues(shell, XmNheight, 480, NULL);
  Widget form = XtVaCreateManagedWidget("rows", xmRowColumnWidgetClass, shell, XmNorientation, XmVERTICAL,
                                        NULL);
  Widget a = Make(form, {{(String) "visibleLines", 6}, {XmNheight, 140}, {XmNwidth, 440}});
  Widget b = Make(form, {{(String) "visibleLines", 6}, {XmNheight, 140}, {XmNwidth, 440}});
  std::string text;
  for (int i = 1; i <= 200; i++)
    text += "row " + std::to_string(i) + " = " + std::to_string(i * i) + "\n";
  Load(a, text);
  BeditorDoc *own = XmBeditorGetDoc(b);
  own->destroyParserProc(own->parserContext);
  own->parserContext = nullptr;
  XmBeditorSetDoc(b, XmBeditorGetDoc(a));
  BeditorDoc *doc = XmBeditorGetDoc(a);
  EXPECT_EQ(doc->viewCount, 2);
  Show();
  int lh = B(a).lineHeight;
  Pixel fg = ((XmBeditorWidget)a)->primitive.foreground;
  ASSERT_GE(B(a).textHeight, 5 * lh);
  ASSERT_GE(B(a).textWidth, 400);
  ASSERT_GE(B(b).textWidth, 400);

  // An edit of line 2 redraws it in both views.
  const char *wide = "row 2 = a much longer line than before it was";
  BeditorSetLineText(doc, GetLineByNumber(doc, 2), wide, strlen(wide));
  BeditorMarkDirty(doc, GetLineByNumber(doc, 2));
  BeditorRefresh(a);
  TvtPump(app, 50);
  int x = 30 * B(a).charWidth;
  EXPECT_GT(CountPixels(a, x, LineTop(a, 2), 60, lh, fg), 10);
  EXPECT_GT(CountPixels(b, x, LineTop(b, 2), 60, lh, fg), 10);
  EXPECT_EQ(GetLineByNumber(doc, 2)->flags & BEDITOR_LINE_REDRAW, 0) << "the last view clears the flags";

  // Lines inserted above what view b shows keep its lines in place.
  SetupView(b, 0, 40 * lh);
  TvtPump(app, 50);
  ASSERT_GE(B(b).textHeight, 2 * lh);
  ASSERT_GE(B(b).textWidth, 60);
  XImage *before = XGetImage(dpy, B(b).textWindow, 0, 0, 60, 2 * lh, AllPlanes, ZPixmap);
  BeditorLine *after = GetLineByNumber(doc, 3);
  for (int i = 0; i < 3; i++)
    after = BeditorNewLine(doc, "inserted", after);
  BeditorLine *first = GetLineByNumber(doc, 4);
  BeditorMarkDirty(doc, first);
  first->flags |= BEDITOR_LINE_REDRAW_REST;
  BeditorRefresh(a);
  TvtPump(app, 50);
  EXPECT_EQ(B(b).voffset, 43 * lh);
  EXPECT_EQ(B(a).voffset, 0);
  XImage *now = XGetImage(dpy, B(b).textWindow, 0, 0, 60, 2 * lh, AllPlanes, ZPixmap);
  ASSERT_TRUE(before && now);
  EXPECT_EQ(memcmp(before->data, now->data, (size_t)before->bytes_per_line * (size_t)before->height), 0);
  XDestroyImage(before);
  XDestroyImage(now);
  EXPECT_GT(CountPixels(a, 0, LineTop(a, 5), 40, lh, fg), 5)
      << "view a shows the inserted lines";
  TvtScreenshot(dpy, XtWindow(shell), "beditor_two_views");
}

// A long document shows its first page at once; the rest is coloured by a
// work procedure while the application is idle, and anything that reads or
// changes lines further down first colours what it needs.  Each part must
// end as a colouring at once would.
TEST_F(Host, ALongDocumentColoursItsFirstPageFirstAndTheRestWhenIdle)
{
  std::string text;
  // a string left open halfway down changes the colouring of all after it
  for (int i = 0; i < 2200; i++)
    text += i == 1100 ? "s = '''open\n" : i == 1101 ? "still open'''\n" : kPython;
  Widget w = Make(shell);
  Show();
  BeditorDoc *doc = XmBeditorGetDoc(w);
  auto idleUntilColoured = [&] {
    for (int i = 0; i < 100000 && BeditorColourFront(doc); i++) {
      XtAppAddTimeOut(app, 5, [](XtPointer, XtIntervalId *) {}, nullptr);
      XtAppProcessEvent(app, XtIMAll);
    }
    return BeditorColourFront(doc) == 0;
  };
  // against another editor's colouring at once of the same text (the
  // editors go with the shell)
  auto sameAsAtOnce = [&] {
    Widget ref = Make(shell, {}, "reference");
    BeditorDoc *refDoc = XmBeditorGetDoc(ref);
    std::string now = DocText(doc);
    BeditorLoader *ld = BeditorStartLoad(refDoc, ref);
    BeditorLoadString(refDoc, now.data(), (int)now.size(), ld);
    BeditorStopLoad(refDoc, ld);
    BeditorParseDoc(refDoc, ref);
    return FirstDumpDifference(DumpColouredDocument(doc), DumpColouredDocument(refDoc));
  };
  auto shownColoured = [&] {
    int first = B(w).voffset / B(w).lineHeight + 1, rows = B(w).textHeight / B(w).lineHeight;
    for (int n = first; n <= first + rows; n++)
      if (BeditorLineSegCount(GetLineByNumber(doc, n)) == 0)
        return n;
    return 0;
  };

  Load(w, text);
  int lines = BeditorLineCount(doc), front = BeditorColourFront(doc);
  ASSERT_GT(lines, 30000);
  EXPECT_GT(front, B(w).textHeight / B(w).lineHeight);
  EXPECT_LT(front, 5000);
  EXPECT_EQ(BeditorLineSegCount(GetLineByNumber(doc, front)), 0);
  EXPECT_EQ(shownColoured(), 0);
  // A scroll far down draws coloured lines and leaves the rest as it was.
  XmBeditorSetupView(w, 0, (lines / 2) * B(w).lineHeight);
  EXPECT_EQ(shownColoured(), 0);
  EXPECT_EQ(BeditorLineSegCount(GetLineByNumber(doc, lines - 1)), 0);
  EXPECT_TRUE(idleUntilColoured());
  EXPECT_EQ(sameAsAtOnce(), "");

  // Typed before the rest is coloured: the edit colours it first.
  XmBeditorSetupView(w, 0, 0);
  Load(w, text);
  ASSERT_NE(BeditorColourFront(doc), 0);
  String enter = (String) "\n";
  XtCallActionProc(w, "insertString", nullptr, &enter, 1);
  EXPECT_EQ(BeditorColourFront(doc), 0);
  EXPECT_EQ(BeditorLineCount(doc), lines + 1);
  EXPECT_EQ(sameAsAtOnce(), "");
  EXPECT_TRUE(idleUntilColoured());
}

// The pixels of the editor's text window.
std::vector<unsigned long> textPixels(Widget w)
{
  XSync(dpy, False);
  XImage *im = XGetImage(dpy, B(w).textWindow, 0, 0, (unsigned)B(w).textWidth, (unsigned)B(w).textHeight,
                         AllPlanes, ZPixmap);
  std::vector<unsigned long> out;
  if (!im)
    return out;
  for (int y = 0; y < B(w).textHeight; y++)
    for (int x = 0; x < B(w).textWidth; x++)
      out.push_back(XGetPixel(im, x, y));
  XDestroyImage(im);
  return out;
}

// A long document is loaded with what lies far down packed, and once idle
// keeps every block away from the view packed; a page far down is drawn
// the same from a block packed again as before, and the text reads back
// whole.
TEST_F(Host, BlocksAwayFromTheViewArePackedAndDrawnAsBefore)
{
  std::string text;
  for (int i = 0; i < 2500; i++)
    text += kPython;
  Widget w = Make(shell);
  Show();
  BeditorDoc *doc = XmBeditorGetDoc(w);
  auto idle = [&] {
    for (int i = 0; i < 100000 && (BeditorColourFront(doc) || B(w).packWork); i++) {
      XtAppAddTimeOut(app, 5, [](XtPointer, XtIntervalId *) {}, nullptr);
      XtAppProcessEvent(app, XtIMAll);
    }
    return !BeditorColourFront(doc) && !B(w).packWork;
  };
  Load(w, text);
  int lines = BeditorLineCount(doc), far = 30000, lh = B(w).lineHeight;
  ASSERT_GT(lines, far + 2000);
  EXPECT_TRUE(LinePacked(doc, far)) << "packed as it was loaded";
  EXPECT_TRUE(idle());
  EXPECT_TRUE(StatesPacked(doc, far)) << "coloured and packed again, states and all";
  EXPECT_GT(BeditorPackedBlockCount(doc), (lines - 5000) / BEDITOR_BLOCK_LINES);
  EXPECT_FALSE(LinePacked(doc, 1));
  EXPECT_FALSE(LinePacked(doc, lines));

  XmBeditorSetupView(w, 0, (far - 1) * lh);
  TvtPump(app, 50);
  EXPECT_FALSE(LinePacked(doc, far));
  std::vector<unsigned long> page = textPixels(w);
  TvtScreenshot(dpy, XtWindow(shell), "beditor_packed_page");
  Pixel fg = ((XmBeditorWidget)w)->primitive.foreground;
  EXPECT_GT(std::count(page.begin(), page.end(), fg), 100) << "text is drawn";

  // The text is read from inflated copies; a walk over the lines unpacks
  // every block, and once idle at the top they are packed again.
  int packed = BeditorPackedBlockCount(doc);
  EXPECT_EQ(DocText(doc), text);
  EXPECT_EQ(BeditorPackedBlockCount(doc), packed);
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, nullptr))
    ;
  EXPECT_EQ(BeditorPackedBlockCount(doc), 0);
  XmBeditorSetupView(w, 0, 0);
  EXPECT_TRUE(idle());
  EXPECT_TRUE(LinePacked(doc, far));
  XmBeditorSetupView(w, 0, (far - 1) * lh);
  TvtPump(app, 50);
  EXPECT_TRUE(textPixels(w) == page) << "the page drawn from its block packed and unpacked again differs";
}

TEST_F(Host, AnExposureRedrawsOnlyTheLinesCrossingIt)
{
  Widget w = Make(shell);
  Load(w, kPython);
  Show();
  int lh = B(w).lineHeight;
  unsigned long drawn = _XmBeditorLinesDrawn();
  XClearArea(dpy, B(w).textWindow, 0, 2 * lh + 1, 50, (unsigned)lh, True);
  TvtPump(app, 100);
  EXPECT_EQ(_XmBeditorLinesDrawn() - drawn, 2u);
}

TEST_F(Host, CreationSettlesIndentationSettingsAndTabStops)
{
  Widget w = Make(shell, {{(String) "smartIndent", True}, {(String) "dumbIndent", True},
                          {(String) "contextOutlining", False}});
  EXPECT_FALSE(B(w).dumbIndent);
  EXPECT_TRUE(B(w).contextOutlining);

  struct Case {
    const char *text;
    std::vector<int> stops;
  } cases[] = {{"8, 16, 24", {8, 16, 24}}, {"12 0 8", {12}}, {"0", {}}, {"0x10;010", {16, 8}}};
  for (const Case &c : cases) {
    XrmValue from{(unsigned)strlen(c.text) + 1, (XPointer)c.text}, to{0, nullptr};
    ASSERT_TRUE(XmBeditorConvertStringToTabstops(dpy, nullptr, nullptr, &from, &to, nullptr));
    int *list = *(int **)(void *)to.addr;
    std::vector<int> got;
    for (int *p = list; *p; p++)
      got.push_back(*p);
    EXPECT_EQ(got, c.stops) << c.text;
    XtFree((char *)list);
  }
  // A widget outside a scrolled window has no scroll bars.
  Widget plain = XtVaCreateManagedWidget("plain", xmBeditorWidgetClass, shell, NULL);
  EXPECT_EQ(B(plain).verticalScrollBar, nullptr);
  EXPECT_EQ(B(plain).horizontalScrollBar, nullptr);
  EXPECT_EQ(buffer_actions_num, 22u);
}

} // namespace
