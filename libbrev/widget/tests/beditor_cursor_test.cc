// Cursor, motions of cursorMove, bookmark notifications and blinking, on
// the test display.
#include <gtest/gtest.h>

#include "widget/BeditorP.h"
#include "widget_host.h"
#include "xtest_support.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Cursor : WidgetHost {
  Widget w = nullptr;
  void SetUp() override
  {
    WidgetHost::SetUp();
    std::string text = "def alpha_beta(x):\n"
                       "    return x\n"
                       "\n"
                       "abc\n"
                       "long line with words here\n";
    for (int i = 6; i <= 65; i++)
      text += "filler " + std::to_string(i) + "\n";
    w = Make(shell);
    Load(w, text);
    BeditorDoc *doc = XmBeditorGetDoc(w);
    BeditorFreeLine(doc, BeditorLastLine(doc)); // no empty line at the end
    Show();
  }
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  void Place(int line, int column)
  {
    _BeditorSetCursorLine(w, GetLineByNumber(Doc(), line), column);
    Doc()->goalX = 0;
  }
  void Move(const std::vector<const char *> &words)
  {
    std::vector<String> params;
    for (const char *s : words)
      params.push_back((String)s);
    XtCallActionProc(w, "cursorMove", nullptr, params.data(), (Cardinal)params.size());
  }
};

TEST_F(Cursor, KeywordListsGiveTheseCursorPositions)
{
  struct Case {
    int line, column;
    std::vector<const char *> words;
    int toLine, toColumn;
    bool vi;
  } cases[] = {
      {1, 5, {"right"}, 1, 6, false},
      {1, 0, {"left"}, 1, 0, false},
      {2, 0, {"left"}, 1, 18, false},
      {1, 18, {"right"}, 2, 0, false},
      {2, 10, {"down", "down", "down"}, 5, 10, false},   // goal x through short lines
      {5, 10, {"up", "up", "up"}, 2, 10, false},
      {1, 7, {"up"}, 1, 0, false},                       // first line: column 0
      {65, 2, {"down"}, 65, 9, false},                   // last line: its end
      {65, 9, {"right", "lineBegining"}, 65, 9, false},  // cannot move: the action ends
      {65, 9, {"left", "lineBegining"}, 65, 0, false},
      {5, 1, {"forwardWord"}, 5, 4, false},
      {5, 4, {"forwardWord"}, 5, 5, false},
      {5, 7, {"backwardWord"}, 5, 5, false},
      {4, 2, {"forwardWord"}, 5, 4, false},              // on through the next line, same kind
      {1, 0, {"Right", "rightx", "right"}, 1, 1, false}, // unknown words skipped
      {2, 6, {"lineBeginingFC"}, 2, 4, false},
      {2, 6, {"lineEnd"}, 2, 12, false},
      {30, 3, {"fileBegining"}, 1, 0, false},
      {30, 3, {"fileBeginingFC"}, 1, 0, false},
      {3, 0, {"fileEnd"}, 65, 9, false},
      {3, 0, {"fileEndFC"}, 65, 0, false},
      {4, 0, {"lineEnd"}, 4, 2, true},                   // vi-moving: the last character
      {4, 2, {"right"}, 4, 2, true},
      {4, 0, {"native", "lineEnd"}, 4, 3, true},
      {4, 0, {"left"}, 4, 0, true},
  };
  for (const Case &c : cases) {
    Doc()->viMoving = c.vi;
    Place(c.line, c.column);
    Move(c.words);
    std::string what = std::to_string(c.line) + ":" + std::to_string(c.column);
    for (const char *s : c.words)
      what += std::string(" ") + s;
    EXPECT_EQ(B(w).cursorLine, c.toLine) << what;
    EXPECT_EQ(B(w).cursorColumn, c.toColumn) << what;
    EXPECT_EQ(Doc()->viMoving, c.vi) << what << ": the flag is restored";
  }
  Doc()->viMoving = 0;
}

TEST_F(Cursor, PagesMoveTheCursorAndTheView)
{
  int lh = B(w).lineHeight;
  int page = (B(w).textHeight - B(w).bottomRemainder) / lh;
  Place(1, 3);
  Move({"pageDown"});
  EXPECT_EQ(B(w).cursorLine, 1 + page);
  EXPECT_EQ(B(w).cursorColumn, 3);
  EXPECT_GT(B(w).voffset, 0) << "the view follows";
  Move({"pageUp"});
  EXPECT_EQ(B(w).cursorLine, 1);
  Move({"halfPageDown"});
  EXPECT_EQ(B(w).cursorLine, 1 + page / 2);
  // The cursor line is kept in view.
  Place(1, 0);
  Move({"fileEnd"});
  EXPECT_GE(B(w).cursorY, B(w).voffset);
  EXPECT_LE(B(w).cursorY + lh, B(w).voffset + B(w).textHeight);
}

// A cursor line in view stays in view when the window shrinks under it,
// at the bottom as at the top; one out of view stays where it is.
TEST_F(Cursor, ShrinkingKeepsTheCursorLineInView)
{
  int lh = B(w).lineHeight;
  Dimension height = 0;
  XtVaGetValues(shell, XmNheight, &height, nullptr);
  struct Case {
    int line;
    bool shown; // in view before the shrink
  } cases[] = {{40, true}, {2, true}, {60, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    XtVaSetValues(shell, XmNheight, height, nullptr);
    TvtPump(app, 100);
    Place(c.shown ? c.line : 1, 0);
    XmBeditorMakeCursorVisible(w, 6);
    if (c.shown && c.line > 10) {
      // The line in the lowest rows, as a line shown in a taller window.
      SetupView(w, B(w).hoffset, std::max(0, B(w).cursorY + lh - B(w).textHeight));
    }
    if (!c.shown)
      Place(c.line, 0);
    int before = B(w).voffset;
    XtVaSetValues(shell, XmNheight, Dimension(height / 2), nullptr);
    TvtPump(app, 100);
    if (c.shown) {
      EXPECT_GE(B(w).cursorY, B(w).voffset);
      EXPECT_LE(B(w).cursorY + lh, B(w).voffset + B(w).textHeight);
    } else {
      EXPECT_EQ(B(w).voffset, before);
    }
  }
  XtVaSetValues(shell, XmNheight, height, nullptr);
}

// A line far down shown as soon as the window is made, before any of its
// exposures came (a window manager still placing it), is scrolled to: the
// extent of the text is known from the start.
struct FreshWindow : WidgetHost {};

TEST_F(FreshWindow, ALineFarDownShownBeforeTheFirstExposureIsScrolledTo)
{
  std::string text;
  for (int i = 1; i <= 60; i++)
    text += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  Widget w = Make(shell);
  Load(w, text);
  XtRealizeWidget(shell); // no event is handled before the cursor moves
  for (int mode : {5, 1}) {
    SCOPED_TRACE(mode);
    _BeditorSetCursorLine(w, GetLineByNumber(XmBeditorGetDoc(w), 1), 0);
    SetupView(w, 0, 0);
    _BeditorSetCursorLine(w, GetLineByNumber(XmBeditorGetDoc(w), 40), 0);
    XmBeditorMakeCursorVisible(w, mode);
    EXPECT_GT(B(w).voffset, 0);
    EXPECT_GE(B(w).cursorY, B(w).voffset);
    EXPECT_LE(B(w).cursorY + B(w).lineHeight, B(w).voffset + B(w).textHeight);
  }
}

TEST_F(Cursor, ThePointerPlacesTheCursorUnderIt)
{
  int lh = B(w).lineHeight, cw = B(w).charWidth;
  XEvent ev{};
  ev.type = ButtonPress;
  ev.xbutton.window = B(w).textWindow;
  ev.xbutton.x = 6 * cw + cw / 4; // left half of column 6
  ev.xbutton.y = 4 * lh + lh / 2;  // line 5
  String p = (String) "pointer";
  Cardinal one = 1;
  XtCallActionProc(w, "cursorMove", &ev, &p, one);
  EXPECT_EQ(B(w).cursorLine, 5);
  EXPECT_EQ(B(w).cursorColumn, 6);
  ev.xbutton.x = 6 * cw + 3 * cw / 4; // right half: after the character
  XtCallActionProc(w, "cursorMove", &ev, &p, one);
  EXPECT_EQ(B(w).cursorColumn, 7);
}

std::vector<std::pair<int, int>> bookmarkCalls;
void onBookmark(Widget, XtPointer, XtPointer call)
{
  auto *cb = (XmBeditorBookmarkCallbackStruct *)call;
  bookmarkCalls.push_back({cb->reason, cb->line});
}
std::vector<int> motionLines;
void onMotion(Widget, XtPointer, XtPointer call)
{
  motionLines.push_back(((XmBeditorMotionCallbackStruct *)call)->position.line);
}

TEST_F(Cursor, LeavingAndEnteringBookmarkedLinesIsReported)
{
  BeditorSetBookmark(Doc(), GetLineByNumber(Doc(), 2), 1);
  BeditorSetBookmark(Doc(), GetLineByNumber(Doc(), 4), 2);
  XtAddCallback(w, XmNbeditorBookmark, onBookmark, nullptr);
  XtAddCallback(w, XmNbeditorMotion, onMotion, nullptr);
  bookmarkCalls.clear();
  motionLines.clear();
  Place(2, 0);
  Move({"down", "down"});
  std::vector<std::pair<int, int>> want = {{XmBEDITOR_BOOKMARK_LEFT, 2}, {XmBEDITOR_BOOKMARK_CURRENT, 4}};
  EXPECT_EQ(bookmarkCalls, want);
  EXPECT_EQ(motionLines, std::vector<int>{4});
  // From one bookmarked line straight to another: 4 then 3.
  bookmarkCalls.clear();
  Move({"up", "up"});
  bookmarkCalls.clear();
  Place(2, 0);
  BeditorMoveCursorTo(w, GetLineByNumber(Doc(), 4), 0);
  want = {{XmBEDITOR_BOOKMARK_LEFT, 2}, {XmBEDITOR_BOOKMARK_CURRENT, 4}};
  EXPECT_EQ(bookmarkCalls, want);
}

// What the cursor's place shows each time one of the test's own timers
// fires. They run on the program's own clock beside the blink's timers,
// and a timer fires only after every one that expired before it: however
// late a busy machine runs them, what they see keeps its order.
std::vector<std::string> blinkSeen;
std::function<bool()> blinkShown;
void lookAtCursor(XtPointer, XtIntervalId *) { blinkSeen.push_back(blinkShown() ? "on" : "off"); }
// Looks, then looks again 600 ms on: more than a fifth, less than a second.
void lookTwice(XtPointer closure, XtIntervalId *id)
{
  lookAtCursor(closure, id);
  XtAppAddTimeOut(XtWidgetToApplicationContext(static_cast<Widget>(closure)), 600, lookAtCursor, nullptr);
}

TEST_F(Cursor, TheCursorBlinksOnASecondAndOffAFifth)
{
  Place(3, 0); // an empty line: any dark pixel there is the cursor
  Pixel cursor = Named(w, "black");
  int lh = B(w).lineHeight;
  blinkShown = [&] { return CountPixels(w, 0, 2 * lh, 6, lh, cursor) > 0; };
  blinkSeen.clear();
  BeditorStartBlink(w);
  EXPECT_TRUE(blinkShown());
  EXPECT_EQ(B(w).blinkPhase, 0) << "the next tick erases";
  // On for a second (seen at 0.6 s), then off (seen at 1.15 s, before the
  // next tick 0.2 s after the first), and on again after a fifth (seen
  // 0.6 s later).
  XtAppAddTimeOut(App(), 600, lookAtCursor, nullptr);
  XtAppAddTimeOut(App(), 1150, lookTwice, w);
  for (int i = 0; i < 300 && blinkSeen.size() < 3; i++)
    TvtPump(App(), 100);
  EXPECT_EQ(blinkSeen, (std::vector<std::string>{"on", "off", "on"}));
  blinkShown = nullptr;
  BeditorStopBlink(w);
  EXPECT_EQ(B(w).blinkTimer, 0u);
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_cursor");
}

} // namespace
