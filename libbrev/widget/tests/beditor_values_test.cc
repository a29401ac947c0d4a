// Resources changed while the editor runs, the default bookmark's shape,
// the drop site, drag scrolling and scroll bars shared between views.
#include "widget_host.h"

#include <Xm/DragDrop.h>

#include <algorithm>

namespace {

using Values = WidgetHost;

std::string Lines(int n)
{
  std::string text;
  for (int i = 1; i <= n; i++)
    text += "row " + std::to_string(i) + "\tvalue\n";
  return text;
}

TEST_F(Values, SetValuesTakesEffectAtOnce)
{
  Widget w = Make(shell, {{(String) "smartIndent", False}, {(String) "autoIndent", True}});
  Load(w, Lines(40));
  Show();
  int lh = B(w).lineHeight;
  EXPECT_TRUE(B(w).autoIndent);
  // Turning smart indentation on settles the others.
  XtVaSetValues(w, XmNsmartIndent, True, NULL);
  EXPECT_FALSE(B(w).autoIndent);
  EXPECT_FALSE(B(w).dumbIndent);
  EXPECT_TRUE(B(w).contextOutlining);
  // An empty tab list is one stop of eight blanks.
  static int empty[] = {0};
  XtVaSetValues(w, XmNtabstopList, empty, NULL);
  ASSERT_EQ(B(w).tabCount, 1);
  EXPECT_EQ(B(w).tabstopList[0], 8 * XTextWidth(B(w).slots[0].font, " ", 1));
  static int stops[] = {3 * B(w).charWidth, 0};
  XtVaSetValues(w, XmNtabstopList, stops, NULL);
  EXPECT_EQ(B(w).tabstopList[0], 3 * B(w).charWidth);
  EXPECT_NE(B(w).tabstopList, stops) << "the widget keeps a copy";

  // A colour of slot 0 redraws the text in it.
  Pixel red = Named(w, "red");
  EXPECT_EQ(CountPixels(w, 0, LineTop(w, 1), 80, lh, red), 0);
  XtVaSetValues(w, XmNfontColor, red, NULL);
  TvtPump(app, 30);
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 1), 80, lh, red), 10);

  // Line numbers make a margin and are drawn in it.
  int textX = B(w).textX;
  XtVaSetValues(w, XmNshowLineNumbers, True, NULL);
  TvtPump(app, 30);
  EXPECT_GT(B(w).textX, textX);
  Window child;
  int x, y;
  XTranslateCoordinates(dpy, B(w).textWindow, XtWindow(w), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, B(w).textX);
  {
    XImage *im = XGetImage(dpy, XtWindow(w), B(w).textX - B(w).leftMargin, B(w).textY, (unsigned)B(w).leftMargin,
                           (unsigned)lh, AllPlanes, ZPixmap);
    ASSERT_NE(im, nullptr);
    int numberPixels = 0;
    for (int j = 0; j < im->height; j++)
      for (int i = 0; i < im->width; i++)
        numberPixels += XGetPixel(im, i, j) == ((XmBeditorWidget)w)->primitive.foreground;
    XDestroyImage(im);
    EXPECT_GT(numberPixels, 5) << "the number of line 1";
  }

  // A larger font: new line height, the lines laid out again.
  XFontStruct *big = XLoadQueryFont(dpy, "-misc-fixed-medium-r-normal--20-*-*-*-*-*-iso8859-1");
  ASSERT_NE(big, nullptr);
  XtVaSetValues(w, XmNfont, big, NULL);
  EXPECT_EQ(B(w).lineHeight, big->ascent + big->descent + 1);
  EXPECT_GT(B(w).lineHeight, lh);

  // The module's procedures: no parser context without one to make it.
  BeditorDoc *doc = XmBeditorGetDoc(w);
  const ParserDescription *py = Language("python");
  XtVaSetValues(w, XmNinitParserProc, nullptr, NULL);
  EXPECT_EQ(doc->parserContext, nullptr);
  XtVaSetValues(w, XmNinitParserProc, py->initParserProc, NULL);
  EXPECT_NE(doc->parserContext, nullptr);

  // View only: typing is refused.
  XtVaSetValues(w, XmNviewOnly, True, NULL);
  String s = (String) "x";
  XtCallActionProc(w, "insertString", nullptr, &s, 1);
  EXPECT_EQ(std::string(GetLineByNumber(doc, 1)->text, 3), "row");
  TvtPump(app, 50);
  TvtScreenshot(dpy, XtWindow(shell), "beditor_set_values");
  XtDestroyWidget(XtParent(w));
  XFreeFont(dpy, big);
}

// A 16 x 16 mark whose shape covers the left half.
XImage *Bitmap(bool half)
{
  static char bits[2][32];
  char *data = bits[half];
  for (int row = 0; row < 16; row++) {
    data[2 * row] = half ? (char)0xff : (char)0xaa;
    data[2 * row + 1] = half ? 0 : (char)0xaa;
  }
  XImage *im = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 1, XYBitmap, 0, data, 16, 16, 8, 2);
  im->byte_order = LSBFirst;
  im->bitmap_bit_order = LSBFirst;
  return im;
}

// The tab-stop grid: a sash per stop in the top margin and a line through
// the text at each stop; dragging a sash moves its stop (the tabs follow,
// the cursor stays), a width down to a blank's is refused, scrolling moves
// the sashes, and sashes are added and removed.
TEST_F(Values, TabStopGridFollowsItsSashes)
{
  Widget w = Make(shell, {{(String) "showGrid", True}, {(String) "marginHeight", 12}});
  // the built-in mode's button-1 bindings
  XtOverrideTranslations(w, XtParseTranslationTable("~Alt ~Shift<Btn1Up>: endSelection()\n"
                                                    "~Ctrl ~Alt ~Shift<Btn1Down>, <Btn1Motion>(1+): "
                                                    "selectRegion(anyText)\n"
                                                    "~Ctrl ~Alt ~Shift<Btn1Down>: cursorMove(pointer)"));
  Load(w, Lines(10));
  ASSERT_TRUE(B(w).fixedWidth);
  const int cw = B(w).charWidth;
  static int stops[3];
  stops[0] = 10 * cw;
  stops[1] = 5 * cw;
  XtVaSetValues(w, XmNtabstopList, stops, NULL);
  Show();
  ASSERT_EQ(B(w).gridSashCount, 2);
  auto sashX = [&](int i) {
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(Dpy(), B(w).gridSashes[i], &root, &x, &y, &width, &height, &border, &depth);
    return x;
  };
  // A sash's inside begins 2 pixels left of its stop (its border is 2 wide).
  const int origin = B(w).textX + B(w).leftSpace - B(w).minLbearing;
  EXPECT_EQ(sashX(0) + 4, origin + 10 * cw);
  EXPECT_EQ(sashX(1) + 4, origin + 15 * cw);
  // The grid's line runs down the text at the stop, over every line.
  const int lh = B(w).lineHeight, stopInText = origin - B(w).textX + 10 * cw;
  EXPECT_LT(CountPixels(w, stopInText, 0, 1, 10 * lh, B(w).background), lh);
  EXPECT_GT(CountPixels(w, stopInText - 3, 0, 1, 10 * lh, B(w).background), 8 * lh) << "beside it, no line";

  // Dragged 3 characters right in steps (pointer relative to the widget's
  // window, which the sash does not move).
  XmBeditorGoto(w, 2, 3, 1);
  const auto cursor = std::make_pair(B(w).cursorLine, B(w).cursorColumn);
  TvtDrag(App(), Dpy(), XtWindow(w), sashX(0) + 4, 6, 3 * cw, 0);
  EXPECT_EQ(B(w).tabstopList[0], 13 * cw);
  EXPECT_EQ(sashX(0) + 4, origin + 13 * cw);
  EXPECT_EQ(sashX(1) + 4, origin + 18 * cw) << "the next stop moves along";
  EXPECT_EQ(BeditorCharWidth(w, (const unsigned char *)"\t", 5 * cw), 8 * cw);
  EXPECT_EQ(std::make_pair(B(w).cursorLine, B(w).cursorColumn), cursor) << "a sash is no text";
  EXPECT_FALSE(XmBeditorGetDoc(w)->flags & BEDITOR_DOC_SELECTION);
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_tab_grid");
  // Dragged 6 characters left: it stops at 2, the widths of one blank and
  // less are refused.
  TvtDrag(App(), Dpy(), XtWindow(w), sashX(1) + 4, 6, -6 * cw, 0);
  EXPECT_EQ(B(w).tabstopList[1], 2 * cw);

  // Scrolled sideways, the sashes follow the text.
  int before = sashX(0);
  SetupView(w, 2 * cw, -1);
  EXPECT_EQ(sashX(0), before - 2 * cw);
  SetupView(w, 0, -1);

  XmBeditorAddTabSash(w);
  ASSERT_EQ(B(w).tabCount, 3);
  EXPECT_EQ(B(w).tabstopList[2], 2 * cw);
  EXPECT_EQ(B(w).gridSashCount, 3);
  for (int i = 0; i < 3; i++)
    XmBeditorDeleteTabSash(w);
  EXPECT_EQ(B(w).tabCount, 1);
  EXPECT_EQ(B(w).gridSashCount, 1);
  XtVaSetValues(w, XmNshowGrid, False, NULL);
  EXPECT_EQ(B(w).gridSashCount, 0);
  // An editor goes with its sashes (an X error would end the test program).
  XtVaSetValues(w, XmNshowGrid, True, NULL);
  ASSERT_EQ(B(w).gridSashCount, 1);
  XtDestroyWidget(w);
  TvtPump(App(), 50);
  XSync(Dpy(), False);
}

TEST_F(Values, TheDefaultBookmarkShapesTheBookmarkFill)
{
  static bool installed = false;
  if (!installed) {
    XmInstallImage(Bitmap(false), (char *)"tmark");
    XmInstallImage(Bitmap(true), (char *)"shape_tmark");
    installed = true;
  }
  Widget rows = XtVaCreateManagedWidget("rows", xmRowColumnWidgetClass, shell, NULL);
  Widget shaped = Make(rows, {{(String) "defaultBookmark", (XtArgVal) "tmark"}, {XmNheight, 120}});
  Widget missing = Make(rows, {{(String) "defaultBookmark", (XtArgVal) "no-such-mark"}, {XmNheight, 120}});
  for (Widget w : {shaped, missing}) {
    Load(w, "first\n\nthird\n"); // the empty line is all fill
    BeditorSetBookmark(XmBeditorGetDoc(w), GetLineByNumber(XmBeditorGetDoc(w), 2), 1);
  }
  Show();
  EXPECT_NE(B(shaped).bookmarkShape, 0u);
  EXPECT_EQ(B(missing).bookmarkShape, 0u);
  for (Widget w : {shaped, missing})
    DrawDocument(w);
  TvtPump(app, 30);
  Pixel rose = Named(shaped, "MistyRose");
  int width = B(shaped).textWidth, lh = B(shaped).lineHeight;
  int inShape = CountPixels(shaped, 0, LineTop(shaped, 2), 8, lh, rose);
  int beside = CountPixels(shaped, 8, LineTop(shaped, 2), width - 8, lh, rose);
  EXPECT_GT(inShape, 0);
  EXPECT_EQ(beside, 0) << "the fill stays within the shape";
  // Without its pixmap the line is filled to the edge.
  EXPECT_GT(CountPixels(missing, 8, LineTop(missing, 2), B(missing).textWidth - 8, lh, rose), width / 2);
  TvtScreenshot(dpy, XtWindow(shell), "beditor_bookmark_shape");
}

// The current error's mark is red: text in a colour that vanishes on it
// (red brackets) is drawn in black there; on the pale mark of the other
// bookmarked lines, and off the marks, it keeps its colour.
TEST_F(Values, TextStaysReadableOnTheBookmarkFill)
{
  Widget w = Make(shell);
  Load(w, "f(a);\ng(b);\nh(c);\n");
  BeditorDoc *doc = XmBeditorGetDoc(w);
  BeditorSetBookmark(doc, GetLineByNumber(doc, 1), 1);
  BeditorSetBookmark(doc, GetLineByNumber(doc, 2), 2);
  Show();
  Pixel firebrick = Named(w, "firebrick"), black = Named(w, "black"), red = Named(w, "red");
  XtVaSetValues(w, XmNfontColor, firebrick, NULL);
  BeditorMoveCursorTo(w, GetLineByNumber(doc, 1), 5); // the mark of line 1 is the current one
  DrawDocument(w);
  TvtPump(app, 30);
  int lh = B(w).lineHeight, width = 12 * B(w).charWidth;
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 1), B(w).textWidth, lh, red), width) << "the current mark is red";
  struct Case {
    int line;
    Pixel colour;
    bool drawn;
    const char *what;
  } cases[] = {
      {1, firebrick, false, "red mark: no firebrick text"},
      {1, black, true, "red mark: the text in black"},
      {2, firebrick, true, "pale mark: the text keeps its colour"},
      {3, firebrick, true, "no mark: the text keeps its colour"},
  };
  for (const Case &c : cases) {
    // The first four columns: the cursor stands after them.
    int n = CountPixels(w, 0, LineTop(w, c.line), 4 * B(w).charWidth, lh, c.colour);
    if (c.drawn)
      EXPECT_GT(n, 5) << c.what;
    else
      EXPECT_EQ(n, 0) << c.what;
  }
  TvtScreenshot(dpy, XtWindow(shell), "beditor_text_on_bookmark_fill");
}

TEST_F(Values, TheEditorIsADropSiteForText)
{
  Widget w = Make(shell);
  Show();
  Atom *targets = nullptr;
  Cardinal count = 0;
  Arg args[2];
  XtSetArg(args[0], XmNimportTargets, &targets);
  XtSetArg(args[1], XmNnumImportTargets, &count);
  XmDropSiteRetrieve(w, args, 2);
  ASSERT_EQ(count, 5u);
  std::vector<std::string> names;
  for (Cardinal i = 0; i < count; i++) {
    char *n = XGetAtomName(dpy, targets[i]);
    names.push_back(n);
    XFree(n);
  }
  std::sort(names.begin(), names.end());
  // The locale's own encoding ("STRING" in the C locale) comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"COMPOUND_TEXT", "STRING", "STRING", "TARGETS", "TEXT"}));
}

TEST_F(Values, DragScrollingAndSharedScrollBars)
{
  XtVaSetValues(shell, XmNheight, 480, NULL);
  Widget rows = XtVaCreateManagedWidget("rows", xmRowColumnWidgetClass, shell, NULL);
  Widget a = Make(rows, {{XmNheight, 160}});
  Widget b = Make(rows, {{XmNheight, 160}});
  Load(a, Lines(300));
  Load(b, Lines(300));
  Show();
  Widget bar = B(a).verticalScrollBar;
  // Keyword drag scrolling moves by the bar's increments.
  struct Case {
    const char *word;
    int by;
  } cases[] = {{"halfPageDown", 150}, {"pageDown", 301}, {"halfPageUp", -150}, {"down", 7},
               {"up", -7}, {"lineEnd", 0}, {"nonsense", 0}};
  for (const Case &c : cases) {
    XtVaSetValues(bar, XmNpageIncrement, 301, XmNincrement, 7, NULL);
    int before = XmBeditorGetYOffset(a);
    String p = (String)c.word;
    XtCallActionProc(a, "dragScroll", nullptr, &p, 1);
    EXPECT_EQ(XmBeditorGetYOffset(a) - before, c.by) << c.word;
  }
  XtCallActionProc(a, "dragScroll", nullptr, nullptr, 0); // no motion: nothing
  // b takes a's vertical bar: a's scrolling moves b along.
  XtVaSetValues(b, XmNverticalScrollBar, bar, NULL);
  SetupView(a, -1, 40 * B(a).lineHeight);
  EXPECT_EQ(XmBeditorGetYOffset(b), 40 * B(a).lineHeight);
  XmBeditorSetYOffset(b, 10 * B(a).lineHeight);
  EXPECT_EQ(XmBeditorGetYOffset(a), 10 * B(a).lineHeight);
  int value = 0;
  XtVaGetValues(bar, XmNvalue, &value, NULL);
  EXPECT_EQ(value, 10 * B(a).lineHeight);
  // Horizontal offsets stay each view's own.
  SetupView(a, 30, -1);
  EXPECT_EQ(B(b).hoffset, 0);
  TvtScreenshot(dpy, XtWindow(shell), "beditor_shared_bar");
}

} // namespace
