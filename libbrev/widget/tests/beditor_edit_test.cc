// Editing actions, bookmarks, and undo and redo of the editor widget.
#include "widget_host.h"

#include <X11/keysym.h>

namespace {

// Runs editing actions on a four-line text in a shown editor and compares the text, the cursor,
// the document's flags and what the callbacks report. A case usually places the cursor with At,
// runs an action through Act, with a made-up key press where the character comes from an event,
// and then reads the result through Text or LineText. The callback recorders append to vectors at
// namespace scope, which outlive a fixture, so a case clears the one it is about to compare. Lines
// count from 1 and columns from 0.
struct Edit : WidgetHost {
  Widget w = nullptr;
  void SetUp() override
  {
    WidgetHost::SetUp();
    w = Make(shell);
    Load(w, "alpha beta\n    indented\nthird line\nlast\n");
    // The text ends in a newline, which leaves an empty line after "last". Taking it out gives the
    // four lines that the later line counts start from.
    BeditorFreeLine(Doc(), BeditorLastLine(Doc()));
    XmBeditorSetUndoDepth(w, 200);
    Show();
  }
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  std::string Text() { return DocText(Doc()); }
  void At(int line, int column) { _BeditorSetCursorLine(w, GetLineByNumber(Doc(), line), column); }
  // Calls the action directly, without a translation table. With no arguments insertString takes
  // its character from ev, so a typed key needs an event and an empty list.
  void Act(const char *action, std::vector<const char *> args = {}, XEvent *ev = nullptr)
  {
    std::vector<String> p;
    for (const char *a : args)
      p.push_back((String)a);
    XtCallActionProc(w, action, ev, p.data(), (Cardinal)p.size());
  }
  // A key press of the keysym on the editor's window.
  XEvent Key(KeySym sym)
  {
    // The zeroed event has no modifier state, and a keycode names a key rather than a character.
    // Key(XK_Z) therefore types a small z.
    XEvent ev{};
    ev.xkey.type = KeyPress;
    ev.xkey.display = Dpy();
    ev.xkey.window = XtWindow(w);
    ev.xkey.keycode = XKeysymToKeycode(Dpy(), sym);
    return ev;
  }
  std::string LineText(int n)
  {
    BeditorLine *l = GetLineByNumber(Doc(), n);
    return l ? std::string(l->text, (size_t)l->length) : "<none>";
  }
};

std::vector<int> changed;
void onChanged(Widget, XtPointer, XtPointer call)
{
  auto *cb = (XmBeditorChangedCallbackStruct *)call;
  // Packs both values into one number: reason 9 with modified 1 gives 91, reason 1 with modified 1
  // gives 11, and a refused edit, reason 1 with modified -1, gives 9.
  changed.push_back(cb->reason * 10 + cb->modified);
}
std::vector<std::vector<int>> lineCalls;
// While this is set, onLines refuses each removal of lines that it is asked about. It is shared by
// all cases that install onLines, so it has to be cleared again after use.
bool stopRemovals;
void onLines(Widget, XtPointer, XtPointer call)
{
  auto *cb = (XmBeditorLineCallbackStruct *)call;
  lineCalls.push_back({cb->reason, cb->first, cb->count});
  if (stopRemovals && cb->reason == XmBEDITOR_LINES_REMOVED)
    cb->stop = 1;
}
std::vector<std::vector<int>> marks;
void onBookmark(Widget, XtPointer, XtPointer call)
{
  auto *cb = (XmBeditorBookmarkCallbackStruct *)call;
  marks.push_back({cb->reason, cb->bookmark, cb->line});
}

TEST_F(Edit, InsertStringTakesStringsQuotesAndTheBraceBlock)
{
  At(1, 5);
  // The argument is a keysym name, which goes in as the one character it stands for, so the cursor
  // moves from column 5 to 6.
  Act("insertString", {"quotedbl"});
  EXPECT_EQ(LineText(1), "alpha\" beta");
  EXPECT_EQ(B(w).cursorColumn, 6);
  At(3, 10);
  Act("insertString", {"{\n\t\n}"});
  EXPECT_EQ(LineText(3).substr(0, 11), "third line{");
  EXPECT_EQ(BeditorLineCount(Doc()), 6);
  EXPECT_EQ(B(w).cursorLine, 5);
  EXPECT_EQ(LineText(5), "}");
  EXPECT_TRUE(Doc()->flags & BEDITOR_DOC_MODIFIED);
  // Two strings of one action are one undo step.
  At(1, 0);
  Act("insertString", {"x", "y\nz"});
  EXPECT_EQ(LineText(1), "xy");
  EXPECT_EQ(LineText(2), "zalpha\" beta");
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(1), "alpha\" beta");
  EXPECT_EQ(BeditorLineCount(Doc()), 6);
}

TEST_F(Edit, TypedKeysAreInsertedAndReportedWithReasonNine)
{
  XtAddCallback(w, XmNbeditorChanged, onChanged, nullptr);
  changed.clear();
  At(4, 4);
  XEvent ev = Key(XK_s);
  Act("insertString", {}, &ev);
  EXPECT_EQ(LineText(4), "lasts");
  EXPECT_EQ(changed, std::vector<int>{91});
  // Escape inserts nothing.
  ev = Key(XK_Escape);
  Act("insertString", {}, &ev);
  EXPECT_EQ(LineText(4), "lasts");
}

TEST_F(Edit, SplitJoinAndDeletes)
{
  // Split after text: id and bookmark stay; with a blank head they go along.
  BeditorSetBookmark(Doc(), GetLineByNumber(Doc(), 1), 7);
  At(1, 5);
  Act("splitLine");
  EXPECT_EQ(LineText(1), "alpha");
  EXPECT_EQ(LineText(2), " beta");
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 1)), 7);
  EXPECT_EQ(B(w).cursorLine, 2);
  EXPECT_EQ(B(w).cursorColumn, 0);
  At(3, 2); // in the blank head of "    indented"
  BeditorSetBookmark(Doc(), GetLineByNumber(Doc(), 3), 8);
  Act("splitLine");
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 3)), 0);
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 4)), 8);

  // The rows build on each other: each starts from the text the row before left, so their order
  // matters. The first one joins "alpha" and " beta" again, which undoes the first split by hand.
  struct Case {
    const char *action;
    int line, column;
    std::string want; // whole text after the action
    int toLine, toColumn;
  } cases[] = {
      {"deleteChar", 1, 5, "alpha beta\n  \n  indented\nthird line\nlast", 1, 5},   // join at the end
      {"deleteLeftChar", 2, 0, "alpha beta  \n  indented\nthird line\nlast", 1, 10},
      {"deleteLeftChar", 1, 0, "alpha beta  \n  indented\nthird line\nlast", 1, 0}, // nothing before
      {"deleteChar", 1, 0, "lpha beta  \n  indented\nthird line\nlast", 1, 0},
      {"deleteToEOL", 3, 5, "lpha beta  \n  indented\nthird\nlast", 3, 5},
      {"deleteToEOL", 3, 5, "lpha beta  \n  indented\nthirdlast\n", 3, 5},             // join
      {"deleteLine", 2, 3, "lpha beta  \nthirdlast\n", 2, 0},
  };
  for (const Case &c : cases) {
    At(c.line, c.column);
    Act(c.action);
    EXPECT_EQ(Text(), c.want) << c.action << " " << c.line << ":" << c.column;
    EXPECT_EQ(B(w).cursorLine, c.toLine) << c.action;
    EXPECT_EQ(B(w).cursorColumn, c.toColumn) << c.action;
  }
  // Two lines are left at this point. The first call removes one, and the second can only empty
  // the other, since a document keeps at least one line.
  Act("deleteLine");
  Act("deleteLine");
  EXPECT_EQ(BeditorLineCount(Doc()), 1) << "the only line is left empty";
  EXPECT_EQ(LineText(1), "");
}

TEST_F(Edit, OverstrikeViewOnlyAndLineCallbackStops)
{
  Act("toggleOverstrike", {"True"});
  EXPECT_TRUE(B(w).overstrike);
  At(4, 1);
  // Four characters over the three of "ast": X, Y and Z replace them, and W extends the line.
  Act("insertString", {"XYZW"});
  EXPECT_EQ(LineText(4), "lXYZW");
  Act("toggleOverstrike");
  EXPECT_FALSE(B(w).overstrike);

  XtAddCallback(w, XmNbeditorChanged, onChanged, nullptr);
  changed.clear();
  XtVaSetValues(w, XmNviewOnly, True, NULL);
  std::string before = Text();
  Act("insertString", {"no"});
  Act("deleteLine");
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(changed, (std::vector<int>{10 - 1, 10 - 1})) << "reason 1, modified -1";
  // Editing must be allowed again, or the refusals below would come from the view-only state and
  // not from the line callback.
  XtVaSetValues(w, XmNviewOnly, False, NULL);

  XtAddCallback(w, XmNbeditorLineCallback, onLines, nullptr);
  stopRemovals = true;
  struct {
    const char *action;
    int line, column;
  } refused[] = {{"deleteLine", 2, 0}, {"deleteToEOL", 1, 10}, {"deleteChar", 1, 10}, {"deleteLeftChar", 2, 0}};
  for (auto &r : refused) {
    At(r.line, r.column);
    Act(r.action);
    EXPECT_EQ(Text(), before) << r.action;
  }
  // The undo case below installs onLines too and needs its removals to go through.
  stopRemovals = false;
}

TEST_F(Edit, BookmarksAreNumberedVisitedAndCleared)
{
  XtAddCallback(w, XmNbeditorBookmark, onBookmark, nullptr);
  marks.clear();
  At(1, 3);
  Act("setBookmark");
  Act("setBookmark"); // already has one: nothing
  At(3, 0);
  Act("setBookmark");
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 1)), 1);
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 3)), 2);
  At(1, 0);
  Act("clearBookmark");
  At(4, 0);
  // Number 1 is free again after the clear, yet the new bookmark gets 3, so freed low numbers are
  // not filled first.
  Act("setBookmark");
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 4)), 3) << "2 is still in use";
  std::vector<std::vector<int>> want = {{3, 1, 1}, {3, 2, 3}, {5, 1, 1}, {3, 3, 4}};
  EXPECT_EQ(marks, want);

  At(1, 2);
  Act("nextBookmark");
  EXPECT_EQ(B(w).cursorLine, 3);
  EXPECT_EQ(B(w).cursorColumn, 0);
  Act("nextBookmark");
  EXPECT_EQ(B(w).cursorLine, 4);
  Act("nextBookmark");
  EXPECT_EQ(B(w).cursorLine, 4) << "no wrap-around";
  Act("prevBookmark");
  EXPECT_EQ(B(w).cursorLine, 3);
  At(1, 0);
  EXPECT_EQ(XmBeditorGotoBookmark(w, 3), 1);
  EXPECT_EQ(B(w).cursorLine, 4);
  EXPECT_EQ(XmBeditorGotoBookmark(w, 9), 0);
  EXPECT_EQ(XmBeditorClearBookmark(w, 2), 1);
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 3)), 0);
  marks.clear();
  EXPECT_EQ(XmBeditorClearBookmark(w, 2), 0);
  EXPECT_EQ(marks, (std::vector<std::vector<int>>{{5, 2, 0}}));
}

TEST_F(Edit, UndoAndRedo)
{
  // Depth trimming: depth + 2 records at most.
  XmBeditorSetUndoDepth(w, 1);
  // With depth 1 the counts run 1, 2, 3, 3: the fourth insertion pushes out an old record.
  for (int i = 0; i < 4; i++) {
    At(4, 0);
    Act("insertString", {"x"});
    EXPECT_EQ(BeditorUndoCount(Doc(), 0), std::min(i + 1, 3)) << i;
  }
  // Depth 0 drops the records already kept, so the undo below finds nothing and the four x stay.
  XmBeditorSetUndoDepth(w, 0);
  EXPECT_EQ(BeditorUndoCount(Doc(), 0), 0);
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(4), "xxxxlast") << "nothing to undo";
  XmBeditorSetUndoDepth(w, 200);

  // Undo after a save leaves the document modified; redo puts the cursor
  // where it stood before the change.
  At(2, 4);
  Act("splitLine");
  EXPECT_EQ(LineText(3), "indented");
  // Clears the modified flag as a save would, so the flag seen after the undo can only come from
  // the undo.
  XmBeditorSetState(w, 0, 0);
  // Moves the cursor off the split, so that its position after the undo shows that undo places it.
  At(1, 2);
  XtAddCallback(w, XmNbeditorLineCallback, onLines, nullptr);
  lineCalls.clear();
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(2), "    indented");
  EXPECT_EQ(BeditorLineCount(Doc()), 4);
  EXPECT_TRUE(Doc()->flags & BEDITOR_DOC_MODIFIED);
  EXPECT_EQ(lineCalls, (std::vector<std::vector<int>>{{10, 2, 1}}));
  EXPECT_EQ(B(w).cursorLine, 2);
  EXPECT_EQ(B(w).cursorColumn, 4);
  At(4, 1);
  XmBeditorRedo(w);
  EXPECT_EQ(LineText(3), "indented");
  EXPECT_EQ(B(w).cursorLine, 2);
  EXPECT_EQ(B(w).cursorColumn, 4);

  // Undoing a deleted line puts it back with its bookmark number; the undo
  // of two removed lines reports them once.
  BeditorSetBookmark(Doc(), GetLineByNumber(Doc(), 1), 5);
  At(1, 0);
  Act("deleteLine");
  At(1, 0);
  Act("deleteLine");
  // Drops the reports of the two deletions, leaving just one entry for each of the two undos.
  lineCalls.clear();
  XmBeditorUndo(w);
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(1), "alpha beta");
  EXPECT_EQ(BeditorGetBookmark(Doc(), GetLineByNumber(Doc(), 1)), 5);
  EXPECT_EQ(lineCalls, (std::vector<std::vector<int>>{{11, 1, 1}, {11, 1, 1}}));
}

TEST_F(Edit, TypingOverASelectionIsOneUndoStep)
{
  At(1, 6);
  BeditorSetAnchor(w, 1, 6);
  Act("cursorMove", {"select", "down", "down"});
  EXPECT_TRUE(Doc()->flags & BEDITOR_DOC_SELECTION);
  EXPECT_EQ(B(w).cursorLine, 3);
  // The selected text is drawn on the selection colour, from column 6 of
  // line 1 to column 6 of line 3.
  TvtPump(App(), 30);
  int lh = B(w).lineHeight, cw = B(w).charWidth;
  Pixel sel = Named(w, "midnight blue");
  EXPECT_EQ(CountPixels(w, 0, LineTop(w, 1) + 1, 6 * cw, lh - 2, sel), 0);
  // Glyphs cover part of the background, so more than half of the area in the selection colour is
  // enough. The four columns hold "beta".
  EXPECT_GT(CountPixels(w, 6 * cw, LineTop(w, 1) + 1, 4 * cw, lh - 2, sel), 4 * cw * (lh - 2) / 2);
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 2) + 1, 12 * cw, lh - 2, sel), 12 * cw * (lh - 2) / 2);
  EXPECT_GT(CountPixels(w, 0, LineTop(w, 3) + 1, 6 * cw, lh - 2, sel), 0);
  EXPECT_EQ(CountPixels(w, 6 * cw + 2, LineTop(w, 3) + 1, 4 * cw - 2, lh - 2, sel), 0);
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_selection");
  XEvent ev = Key(XK_Z);
  Act("insertString", {}, &ev);
  EXPECT_EQ(Text(), "alpha zline\nlast\n");
  EXPECT_FALSE(Doc()->flags & BEDITOR_DOC_SELECTION);
  XmBeditorUndo(w);
  EXPECT_EQ(Text(), "alpha beta\n    indented\nthird line\nlast\n");
  // Strings replacing a selection are one step as well.
  At(4, 0);
  BeditorSetAnchor(w, 4, 0);
  Act("cursorMove", {"select", "lineEnd"});
  Act("insertString", {"one\n", "two"});
  EXPECT_EQ(Text(), "alpha beta\n    indented\nthird line\none\ntwo\n");
  XmBeditorUndo(w);
  EXPECT_EQ(Text(), "alpha beta\n    indented\nthird line\nlast\n");
}

TEST_F(Edit, IndentationIsOneUndoStepAndMarksTheDocumentModified)
{
  BeditorDoc *doc = Doc();
  BeditorLoader *ld = BeditorStartLoad(doc, w);
  const char *py = "def f():\nx = 1\ny = 2\n";
  BeditorLoadString(doc, py, (int)strlen(py), ld);
  BeditorStopLoad(doc, ld);
  DrawDocument(w);
  // The levels as a module would report them for a body of one level.
  GetLineByNumber(doc, 1)->level = 0;
  GetLineByNumber(doc, 2)->level = 1;
  GetLineByNumber(doc, 3)->level = 1;
  XtAddCallback(w, XmNbeditorChanged, onChanged, nullptr);
  changed.clear();
  // Later counts are compared with this one, so records left from loading do not matter.
  int records = BeditorUndoCount(doc, 0);
  At(1, 0);
  Act("indentSelection"); // level 0: already right
  EXPECT_EQ(BeditorUndoCount(doc, 0), records) << "no text changed, no record";
  EXPECT_FALSE(doc->flags & BEDITOR_DOC_MODIFIED);
  EXPECT_EQ(B(w).cursorLine, 2);
  Act("indentSelection");
  EXPECT_EQ(LineText(2), "\tx = 1");
  EXPECT_EQ(BeditorUndoCount(doc, 0), records + 1);
  EXPECT_TRUE(doc->flags & BEDITOR_DOC_MODIFIED);
  // One entry for two calls: the indentation that changed no text did not call back.
  EXPECT_EQ(changed, std::vector<int>{11});
  // A typed tab at the start of a line re-indents it the same way.
  GetLineByNumber(doc, 3)->level = 1;
  At(3, 0);
  XEvent ev = Key(XK_Tab);
  Act("insertString", {}, &ev);
  EXPECT_EQ(LineText(3), "\ty = 2");
  EXPECT_EQ(BeditorUndoCount(doc, 0), records + 2);
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(3), "y = 2");
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(2), "x = 1");
}

} // namespace
