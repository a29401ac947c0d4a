// Real key and button events, synthesised on the server, reaching the
// editor's actions through a translation table of the host's own.
#include "widget_host.h"

#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace {

// The host's bindings, in the form a key-binding table takes.
const char *kBindings =
    "#override\n"
    "Ctrl<Key>z: undo()\n"
    "<Key>Return: splitLine()\n"
    "<Key>osfBackSpace: deleteLeftChar()\n"
    "<Key>osfLeft: cursorMove(left)\n"
    "<Key>osfRight: cursorMove(right)\n"
    "<Key>osfDown: cursorMove(down)\n"
    "<Key>osfEndLine: cursorMove(lineEnd)\n"
    "<Key>F5: insertString(quotedbl)\n"
    "<Btn1Down>: cursorMove(pointer)\n"
    "<Btn2Down>: startDragScroll()\n"
    "<Btn2Motion>: dragScroll()\n"
    "<Key>: insertString()\n";

struct Events : WidgetHost {
  Widget w = nullptr;
  void SetUp() override
  {
    WidgetHost::SetUp();
    w = Make(shell);
    std::string text = "alpha beta\ngamma\n";
    for (int i = 3; i <= 80; i++)
      text += "line " + std::to_string(i) + "\n";
    Load(w, text);
    BeditorFreeLine(Doc(), BeditorLastLine(Doc()));
    XmBeditorSetUndoDepth(w, 100);
    XtOverrideTranslations(w, XtParseTranslationTable(kBindings));
    XtAddEventHandler(w, KeyReleaseMask, False, countRelease, &released);
    Show();
    // Without a window manager nobody gives the shell the X focus: the host
    // does, and Motif's traversal hands it to the editor.
    XSetInputFocus(Dpy(), XtWindow(shell), RevertToParent, CurrentTime);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    TvtPump(App(), 100);
  }
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  std::string LineText(int n)
  {
    BeditorLine *l = GetLineByNumber(Doc(), n);
    return l ? std::string(l->text, (size_t)l->length) : "<none>";
  }
  // Presses SYM (with MODS held) and waits until the editor has had every
  // key's release: on a busy machine the events come late.
  void Type(const char *sym, const char *mods = "")
  {
    int expected = released + 1 + (*mods ? 1 : 0);
    TvtKey(Dpy(), sym, mods);
    for (int waited = 0; released < expected && waited < 10000; waited += 20)
      TvtPump(App(), 20);
    EXPECT_GE(released, expected) << sym << " did not reach the editor";
  }
  static void countRelease(Widget, XtPointer closure, XEvent *, Boolean *)
  {
    ++*static_cast<int *>(closure);
  }
  int released = 0;
  // Document pixels of a column's middle on a line, in text-window terms.
  void Click(int line, int column, unsigned button = 1)
  {
    int x = column * B(w).charWidth + B(w).charWidth / 4 - B(w).hoffset;
    int y = (line - 1) * B(w).lineHeight + B(w).lineHeight / 2 - B(w).voffset;
    TvtClick(Dpy(), B(w).textWindow, x, y, button);
    TvtPump(App(), 60);
  }
};

std::vector<int> focusReasons;
void onFocus(Widget, XtPointer, XtPointer call)
{
  focusReasons.push_back(((XmBeditorFocusCallbackStruct *)call)->reason);
}

TEST_F(Events, TypedKeysGoThroughTheBindingsToTheActions)
{
  // The focus came as Motif's traversal delivers it: the cursor blinks.
  EXPECT_TRUE(B(w).blinkTimer);
  EXPECT_FALSE(B(w).focusLost);
  _BeditorSetCursorLine(w, GetLineByNumber(Doc(), 1), 5);
  // Plain, shifted and punctuation keys through the input method.
  for (auto [sym, mods] : std::vector<std::pair<const char *, const char *>>{
           {"x", ""}, {"y", "Shift_L"}, {"space", ""}, {"equal", ""}, {"parenleft", "Shift_L"}})
    Type(sym, mods);
  EXPECT_EQ(LineText(1), "alphaxY =( beta");
  EXPECT_EQ(B(w).cursorColumn, 10);
  Type("F5");
  EXPECT_EQ(LineText(1), "alphaxY =(\" beta");
  Type("Return");
  EXPECT_EQ(LineText(1), "alphaxY =(\"");
  EXPECT_EQ(LineText(2), " beta");
  Type("BackSpace");
  EXPECT_EQ(LineText(1), "alphaxY =(\" beta");
  Type("Left");
  Type("Left");
  Type("Down");
  EXPECT_EQ(B(w).cursorLine, 2);
  EXPECT_EQ(B(w).cursorColumn, 5);
  // A key without characters (a modifier alone) inserts nothing.
  Type("Shift_L");
  EXPECT_EQ(LineText(2), "gamma");
  // Undo takes the typing back, one step at a time.
  for (int i = 0; i < 12; i++)
    Type("z", "Control_L");
  EXPECT_EQ(LineText(1), "alpha beta");
  EXPECT_FALSE(Doc()->flags & BEDITOR_DOC_MODIFIED);
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_events_typed");
}

TEST_F(Events, ButtonPressesPlaceTheCursorAndAreRemembered)
{
  Click(2, 3);
  EXPECT_EQ(B(w).cursorLine, 2);
  EXPECT_EQ(B(w).cursorColumn, 3);
  Click(1, 7);
  EXPECT_EQ(B(w).cursorLine, 1);
  EXPECT_EQ(B(w).cursorColumn, 7);
  // The last two presses and releases are kept, newest replacing oldest.
  Time first = std::min(B(w).pressTime[0], B(w).pressTime[1]);
  Time last = std::max(B(w).pressTime[0], B(w).pressTime[1]);
  EXPECT_GT(first, 0u);
  EXPECT_GE(last, first);
  int newest = B(w).pressTime[0] == last ? 0 : 1;
  EXPECT_EQ(B(w).pressY[newest] - B(w).textY, B(w).lineHeight / 2);
  EXPECT_EQ(B(w).pressY[1 - newest] - B(w).textY, B(w).lineHeight + B(w).lineHeight / 2);
  EXPECT_GE(std::min(B(w).releaseTime[0], B(w).releaseTime[1]), first);
  Click(3, 0);
  EXPECT_EQ(B(w).cursorLine, 3);
  EXPECT_EQ(std::min(B(w).pressTime[0], B(w).pressTime[1]), last); // the first one went
  // Typing goes where the pointer put the cursor.
  Type("k");
  EXPECT_EQ(LineText(3), "kline 3");
}

TEST_F(Events, FocusComesAndGoesWithTheCallbacks)
{
  XtAddCallback(w, XmNfocusCallback, onFocus, nullptr);
  focusReasons.clear();
  // The window loses the X focus and gets it back.
  XSetInputFocus(Dpy(), None, RevertToNone, CurrentTime);
  TvtPump(App(), 60);
  EXPECT_TRUE(B(w).focusLost);
  EXPECT_FALSE(B(w).blinkTimer);
  XSetInputFocus(Dpy(), XtWindow(shell), RevertToParent, CurrentTime);
  TvtPump(App(), 60);
  EXPECT_FALSE(B(w).focusLost);
  EXPECT_EQ(focusReasons, (std::vector<int>{XmBEDITOR_FOCUS_OUT, XmBEDITOR_FOCUS_IN}));
}

TEST_F(Events, TheMiddleButtonDragsTheText)
{
  int before = XmBeditorGetYOffset(w);
  Window text = B(w).textWindow;
  TvtMotion(Dpy(), text, 40, 200);
  XTestFakeButtonEvent(Dpy(), 2, True, CurrentTime);
  TvtPump(App(), 30);
  TvtMotion(Dpy(), text, 40, 180);
  TvtPump(App(), 60);
  XTestFakeButtonEvent(Dpy(), 2, False, CurrentTime);
  TvtPump(App(), 30);
  // Pulling the text up by 20 pixels scrolls down by 20.
  EXPECT_EQ(XmBeditorGetYOffset(w), before + 20);
  int value = 0;
  XtVaGetValues(B(w).verticalScrollBar, XmNvalue, &value, NULL);
  EXPECT_EQ(value, before + 20);
}

} // namespace
