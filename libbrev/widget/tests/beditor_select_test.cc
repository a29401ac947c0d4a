// Selections made with the pointer, the PRIMARY selection as another
// client reads it, the clipboard and drops, between the editor and an
// XmText, all through events synthesised on the server.
#include "widget_host.h"

#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Text.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <clocale>
#include <cstring>

namespace {

// The pointer bindings of the editor's built-in key-binding mode.
const char *kPointer =
    "#override\n"
    "~Alt ~Shift<Btn1Up>: endSelection()\n"
    "~Shift Ctrl <Btn1Down>, <Btn1Up>: selectRegion(block) endSelection()\n"
    "Ctrl ~Shift<Btn1Down>, <Btn1Motion>(1+): selectRegion(block)\n"
    "~Ctrl ~Alt ~Shift<Btn1Down>, <Btn1Motion>(1+): selectRegion(anyText)\n"
    "~Ctrl ~Alt ~Shift<Btn1Down>: cursorMove(pointer)\n"
    "~Ctrl ~Alt ~Shift <Btn1Up>(2): selectRegion(word) endSelection()\n"
    "~Ctrl ~Alt ~Shift<Btn1Up>(3): selectRegion(context) endSelection()\n"
    "~Ctrl ~Alt ~Shift<Btn2Down>: pasteSelection()\n"
    "Ctrl ~Alt ~Shift<Btn2Down>: pasteSelection(block)\n";

struct Select : WidgetHost {
  Widget w = nullptr, text = nullptr, row = nullptr;
  void SetUp() override
  {
    WidgetHost::SetUp();
    XtVaSetValues(XmGetXmDisplay(Dpy()), XmNdragInitiatorProtocolStyle, XmDRAG_PREFER_RECEIVER,
                  XmNdragReceiverProtocolStyle, XmDRAG_DYNAMIC, NULL);
    XtVaSetValues(shell, XmNwidth, 700, NULL);
    row = XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, shell, XmNorientation, XmHORIZONTAL, NULL);
    w = Make(row, {}, "editor");
    XtVaSetValues(XtParent(w), XmNwidth, 420, XmNheight, 300, NULL);
    text = XtVaCreateManagedWidget("text", xmTextWidgetClass, row, XmNwidth, 220, XmNvalue, "", NULL);
    std::string t;
    for (int i = 1; i <= 60; i++)
      t += "line" + std::to_string(i) + " alpha beta\n";
    Load(w, t);
    BeditorFreeLine(Doc(), BeditorLastLine(Doc()));
    XmBeditorSetUndoDepth(w, 100);
    XtOverrideTranslations(w, XtParseTranslationTable(kPointer));
    Show();
    XSetInputFocus(Dpy(), XtWindow(shell), RevertToParent, CurrentTime);
    TvtPump(App(), 600); // no click of an earlier test counts with ours
  }
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  std::string LineText(int n)
  {
    BeditorLine *l = GetLineByNumber(Doc(), n);
    return l ? std::string(l->text, (size_t)l->length) : "<none>";
  }
  std::string Selected()
  {
    // sized as a host sizes it: a selection copied short shows
    int length = XmBeditorGetSelectionLength(w);
    std::vector<char> buf((size_t)length + 1);
    Boolean block = False;
    int n = XmBeditorGetSelection(w, buf.data(), (int)buf.size(), &block);
    EXPECT_EQ(n, length);
    EXPECT_EQ(strlen(buf.data()), (size_t)length);
    return std::string(buf.data(), (size_t)n);
  }
  // The text window's point of a (line, column) of the view.
  int X(int column) { return column * B(w).charWidth + B(w).charWidth / 4 - B(w).hoffset; }
  int Y(int line) { return (line - 1) * B(w).lineHeight + B(w).lineHeight / 2 - B(w).voffset; }
  void Press(unsigned button, const char *mods = "")
  {
    for (const char *m : {mods})
      if (*m)
        XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), XStringToKeysym(m)), True, CurrentTime);
    XTestFakeButtonEvent(Dpy(), button, True, CurrentTime);
    XFlush(Dpy());
    TvtPump(App(), 40);
  }
  void Release(unsigned button, const char *mods = "")
  {
    XTestFakeButtonEvent(Dpy(), button, False, CurrentTime);
    if (*mods)
      XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), XStringToKeysym(mods)), False, CurrentTime);
    XFlush(Dpy());
    TvtPump(App(), 40);
  }
  void Move(int x, int y)
  {
    TvtMotion(Dpy(), B(w).textWindow, x, y);
    TvtPump(App(), 30);
  }
  void Drag(int l0, int c0, int l1, int c1, const char *mods = "")
  {
    Move(X(c0), Y(l0));
    Press(1, mods);
    Move((X(c0) + X(c1)) / 2, (Y(l0) + Y(l1)) / 2);
    Move(X(c1), Y(l1));
    Release(1, mods);
    TvtPump(App(), 600); // past the multiple-click time
  }
  Window PrimaryOwner() { return XGetSelectionOwner(Dpy(), XA_PRIMARY); }
};

std::string ReadPrimary(Atom target, Atom *type);

TEST_F(Select, PointerDragsWordsTriplesAndBlocks)
{
  // A drag selects from the press to the release and makes it PRIMARY.
  Drag(2, 6, 4, 3);
  EXPECT_EQ(Selected(), "alpha beta\nline3 alpha beta\nlin");
  EXPECT_EQ(PrimaryOwner(), XtWindow(w));
  // Dragging back above the anchor selects upwards from it.
  Drag(5, 2, 3, 0);
  EXPECT_EQ(Selected(), "line3 alpha beta\nline4 alpha beta\nli");

  // A double click takes the word under the pointer.
  Move(X(8), Y(6));
  for (int i = 0; i < 2; i++) {
    Press(1);
    Release(1);
  }
  EXPECT_EQ(Selected(), "alpha");
  TvtPump(App(), 600);
  // A triple click selects like a plain drag, from the anchor (the word's
  // start) to the pointer.
  for (int i = 0; i < 3; i++) {
    Press(1);
    Release(1);
  }
  EXPECT_EQ(Selected(), "al");
  TvtPump(App(), 600);

  // Ctrl makes a block from the anchor a click left: the same columns on
  // each line, each line ended.
  Drag(7, 6, 7, 6);
  Drag(7, 6, 9, 11, "Control_L");
  Boolean block = False;
  char buf[128];
  int n = XmBeditorGetSelection(w, buf, sizeof buf, &block);
  EXPECT_TRUE(block);
  EXPECT_EQ(std::string(buf, (size_t)n), "alpha\nalpha\nalpha\n");
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_block_selection");
  // Other clients see a block as such among the targets.
  Atom type = None;
  EXPECT_EQ(ReadPrimary(XInternAtom(Dpy(), "TARGETS", False), &type).size(), 4 * 4u);
  EXPECT_EQ(ReadPrimary(XInternAtom(Dpy(), "BEDITOR_BLOCK_SELECTION", False), &type), "alpha\nalpha\nalpha\n");
  EXPECT_EQ(type, XInternAtom(Dpy(), "BEDITOR_BLOCK_SELECTION", False));
  // Deleting it takes those columns out of each line, undone in one step.
  XmBeditorDeleteSelection(w);
  EXPECT_EQ(LineText(8), "line8  beta");
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(8), "line8 alpha beta");
}

TEST_F(Select, DraggingBelowTheViewScrollsAndExtends)
{
  Move(X(1), Y(2));
  Press(1);
  int visible = B(w).textHeight / B(w).lineHeight;
  // The pointer far below the editor: ticks of two lines at 10 ms.
  Window child;
  int rx, ry;
  XTranslateCoordinates(Dpy(), B(w).textWindow, DefaultRootWindow(Dpy()), X(1), 0, &rx, &ry, &child);
  TvtMotion(Dpy(), DefaultRootWindow(Dpy()), rx, ry + B(w).textHeight + 200);
  // However slowly the ticks come, they carry the cursor down.
  for (int i = 0; i < 300 && B(w).cursorLine <= visible + 5; i++)
    TvtPump(App(), 100);
  Release(1);
  EXPECT_GT(B(w).cursorLine, visible + 5);
  EXPECT_GT(B(w).voffset, 0);
  EXPECT_EQ(Doc()->selection[0].startLine, 2);
  EXPECT_EQ(Doc()->selection[0].endLine, B(w).cursorLine);
  EXPECT_EQ(B(w).selectionTimer, 0u) << "the release stops the ticks";
}

// Reads PRIMARY as another client does, in the target given; the bytes
// and the type answered.
std::string ReadPrimary(Atom target, Atom *type)
{
  Display *other = XOpenDisplay(nullptr);
  if (!other)
    return "<no display>";
  Window win = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  Atom prop = XInternAtom(other, "TVT_PRIMARY", False);
  char *name = XGetAtomName(dpy, target);
  Atom t = XInternAtom(other, name, False);
  XFree(name);
  XConvertSelection(other, XA_PRIMARY, t, prop, win, CurrentTime);
  XFlush(other);
  std::string out = "<no answer>";
  XEvent ev;
  for (int i = 0; i < 200; i++) {
    TvtPump(app, 10);
    if (XCheckTypedWindowEvent(other, win, SelectionNotify, &ev)) {
      if (ev.xselection.property == None) {
        out = "<refused>";
        break;
      }
      Atom actual;
      int format;
      unsigned long n, after;
      unsigned char *data = nullptr;
      XGetWindowProperty(other, win, prop, 0, 65536, True, AnyPropertyType, &actual, &format, &n, &after, &data);
      name = XGetAtomName(other, actual);
      *type = XInternAtom(dpy, name, False);
      XFree(name);
      out = std::string((const char *)data, n * (size_t)(format / 8));
      XFree(data);
      break;
    }
  }
  XCloseDisplay(other);
  return out;
}

TEST_F(Select, AnotherClientReadsThePrimarySelectionInItsEncoding)
{
  Drag(1, 0, 1, 5);
  ASSERT_EQ(PrimaryOwner(), XtWindow(w));
  Atom type = None;
  EXPECT_EQ(ReadPrimary(XA_STRING, &type), "line1");
  EXPECT_EQ(type, XA_STRING);
  std::string targets = ReadPrimary(XInternAtom(dpy, "TARGETS", False), &type);
  EXPECT_EQ(type, XA_ATOM);
  EXPECT_EQ(targets.size(), 3 * 4u); // STRING, TEXT, COMPOUND_TEXT: no block
  EXPECT_EQ(ReadPrimary(XInternAtom(dpy, "FONT_NAME", False), &type), "<refused>");
  // Another client taking PRIMARY ends the selection.
  XmTextSetString(text, (char *)"mine");
  XmTextSetSelection(text, 0, 4, XtLastTimestampProcessed(dpy));
  TvtPump(App(), 100);
  EXPECT_FALSE(Doc()->flags & BEDITOR_DOC_SELECTION);
}

TEST_F(Select, NonAsciiTextArrivesAsTypedInStringAndCompoundText)
{
  // A UTF-8 locale: the document holds UTF-8, STRING is Latin-1.
  const char *locales[] = {"C.UTF-8", "en_US.UTF-8"};
  std::string old = setlocale(LC_ALL, nullptr);
  bool ok = false;
  for (const char *l : locales)
    if (setlocale(LC_ALL, l) && XSupportsLocale()) {
      ok = true;
      break;
    }
  ASSERT_TRUE(ok) << "no UTF-8 locale the X library supports";
  Widget u = Make(row, {}, "utf8");
  ASSERT_TRUE(B(u).localeSupported);
  Load(u, "caf\xc3\xa9 cr\xc3\xa8me\n");
  TvtPump(App(), 100);
  XmBeditorGoto(u, 1, 1, 1);
  XmBeditorSelect(u, 12, 0); // both words, in bytes
  Atom type = None;
  EXPECT_EQ(ReadPrimary(XA_STRING, &type), "caf\xe9 cr\xe8me");
  std::string ct = ReadPrimary(XInternAtom(dpy, "COMPOUND_TEXT", False), &type);
  EXPECT_EQ(type, XInternAtom(dpy, "COMPOUND_TEXT", False));
  // Back through the library's own reading: the same characters.
  XTextProperty prop = {(unsigned char *)ct.data(), type, 8, ct.size()};
  char **list = nullptr;
  int count = 0;
  ASSERT_GE(XmbTextPropertyToTextList(dpy, &prop, &list, &count), Success);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(list[0], "caf\xc3\xa9 cr\xc3\xa8me");
  XFreeStringList(list);
  // The middle button brings an XmText's text over the same way.
  Widget t8 = XtVaCreateManagedWidget("t8", xmTextWidgetClass, row, NULL);
  XmTextSetString(t8, (char *)"cr\xc3\xa8me");
  TvtPump(App(), 50);
  XmTextSetSelection(t8, 0, 5, XtLastTimestampProcessed(dpy));
  TvtPump(App(), 50);
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.display = dpy;
  press.xbutton.window = B(u).textWindow;
  press.xbutton.time = XtLastTimestampProcessed(dpy);
  press.xbutton.x = 0;
  press.xbutton.y = 2;
  XtCallActionProc(u, "pasteSelection", &press, nullptr, 0);
  TvtPump(App(), 200);
  BeditorLine *l = GetLineByNumber(XmBeditorGetDoc(u), 1);
  EXPECT_EQ(std::string(l->text, l->length), "cr\xc3\xa8me" "caf\xc3\xa9 cr\xc3\xa8me");
  setlocale(LC_ALL, old.c_str());
}

TEST_F(Select, CountedSelectionsAndTheirText)
{
  // (cursor line, column, count) -> the text; line ends count as one.
  struct Row {
    int line, column, count;
    const char *text;
  } rows[] = {
      {1, 0, 5, "line1"},
      {1, 6, 11, "alpha beta\n"},
      {1, 6, 13, "alpha beta\nli"},
      {2, 5, -5, "line2"},
      {2, 2, -4, "a\nli"},
      {1, 2, -9, "li"},
      {60, 10, 99, "ha beta\n"}, // the last line, one past its end
  };
  for (const Row &r : rows) {
    XmBeditorGoto(w, r.column + 1, r.line, 1);
    XmBeditorSelect(w, r.count, 0);
    EXPECT_EQ(Selected(), r.text) << r.line << ":" << r.column << " " << r.count;
  }
  // A buffer too small takes the parts that fit.
  XmBeditorGoto(w, 7, 1, 1);
  XmBeditorSelect(w, 13, 0);
  char small[12];
  Boolean block = True;
  EXPECT_EQ(XmBeditorGetSelection(w, small, sizeof small, &block), 11);
  EXPECT_STREQ(small, "alpha beta\n");
  EXPECT_FALSE(block);
  XmBeditorSelect(w, 0, 0);
  EXPECT_EQ(Selected(), "");
  // Another widget's class is refused quietly.
  EXPECT_EQ(XmBeditorGetSelectionLength(shell), 0);
}

TEST_F(Select, ViewsOfOneDocumentShareTheSelection)
{
  Widget other = Make(row, {}, "other");
  XmBeditorSetDoc(other, Doc());
  TvtPump(App(), 100);
  XmBeditorGoto(w, 1, 1, 1);
  XmBeditorSelect(w, 5, 0);
  ASSERT_EQ(PrimaryOwner(), XtWindow(w));
  // The other view taking PRIMARY keeps the document's selection.
  XmBeditorGoto(other, 1, 2, 1);
  XmBeditorSelect(other, 5, 0);
  TvtPump(App(), 100);
  EXPECT_EQ(PrimaryOwner(), XtWindow(other));
  EXPECT_TRUE(Doc()->flags & BEDITOR_DOC_SELECTION);
  EXPECT_EQ(Selected(), "line2");
}

TEST_F(Select, ClipboardBothWaysWithAnXmText)
{
  // XmText to the editor.
  XmTextSetString(text, (char *)"from the text");
  XmTextSetSelection(text, 5, 8, XtLastTimestampProcessed(Dpy()));
  ASSERT_TRUE(XmTextCopy(text, XtLastTimestampProcessed(Dpy())));
  TvtPump(App(), 50);
  XmBeditorGoto(w, 7, 3, 1);
  ASSERT_TRUE(XmBeditorPaste(w));
  EXPECT_EQ(LineText(3), "line3 thealpha beta");
  EXPECT_TRUE(Doc()->flags & BEDITOR_DOC_MODIFIED);

  // The editor to XmText: a copy leaves the text, a cut takes it.
  XmBeditorGoto(w, 7, 5, 1);
  XmBeditorSelect(w, 5, 0);
  ASSERT_TRUE(XmBeditorCopy(w));
  XmTextSetString(text, (char *)"");
  XmTextSetInsertionPosition(text, 0);
  ASSERT_TRUE(XmTextPaste(text));
  TvtPump(App(), 50);
  char *got = XmTextGetString(text);
  EXPECT_STREQ(got, "alpha");
  XtFree(got);
  EXPECT_EQ(LineText(5), "line5 alpha beta");
  XmBeditorGoto(w, 1, 6, 1);
  XmBeditorSelect(w, 17, 0); // the whole line and its end
  ASSERT_TRUE(XmBeditorCut(w));
  EXPECT_EQ(LineText(6), "line7 alpha beta");
  XmTextSetString(text, (char *)"");
  ASSERT_TRUE(XmTextPaste(text));
  TvtPump(App(), 50);
  got = XmTextGetString(text);
  EXPECT_STREQ(got, "line6 alpha beta\n");
  XtFree(got);
  // A cut undoes in one step; copying nothing leaves the clipboard alone.
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(6), "line6 alpha beta");
  XmBeditorUnselect(w);
  EXPECT_TRUE(XmBeditorCopy(w));
  XmBeditorGoto(w, 1, 1, 1);
  ASSERT_TRUE(XmBeditorPaste(w));
  EXPECT_EQ(LineText(1), "line6 alpha beta");
  EXPECT_EQ(LineText(2), "line1 alpha beta");
}

std::vector<int> refusals;
void onChanged(Widget, XtPointer, XtPointer call)
{
  refusals.push_back(((XmBeditorChangedCallbackStruct *)call)->modified);
}

TEST_F(Select, ViewOnlyRefusesCutAndPasteAndSaysSo)
{
  XtVaSetValues(w, XmNviewOnly, True, NULL);
  XtAddCallback(w, XmNbeditorChanged, onChanged, nullptr);
  refusals.clear();
  XmBeditorGoto(w, 1, 1, 1);
  XmBeditorSelect(w, 4, 0);
  EXPECT_FALSE(XmBeditorCut(w));
  EXPECT_FALSE(XmBeditorPaste(w));
  XmBeditorDeleteSelection(w);
  EXPECT_EQ(LineText(1), "line1 alpha beta");
  EXPECT_EQ(refusals, (std::vector<int>{-1, -1, -1}));
}

TEST_F(Select, MiddleButtonPastesThePrimarySelectionOfAnXmText)
{
  XmTextSetString(text, (char *)"pasted");
  TvtPump(App(), 50);
  XmTextSetSelection(text, 0, 6, XtLastTimestampProcessed(Dpy()));
  TvtPump(App(), 50);
  ASSERT_EQ(PrimaryOwner(), XtWindow(text));
  Move(X(6), Y(4));
  Press(2);
  Release(2);
  TvtPump(App(), 100);
  EXPECT_EQ(LineText(4), "line4 pastedalpha beta");
  EXPECT_EQ(B(w).cursorLine, 4);
  EXPECT_EQ(B(w).cursorColumn, 12);
  // With Ctrl the lines go one below the other at the same place: one
  // undo step.
  XmTextSetString(text, (char *)"ab\ncd");
  XmTextSetSelection(text, 0, 5, XtLastTimestampProcessed(Dpy()));
  TvtPump(App(), 50);
  Move(X(6), Y(8));
  Press(2, "Control_L");
  Release(2, "Control_L");
  TvtPump(App(), 100);
  EXPECT_EQ(LineText(8), "line8 abalpha beta");
  EXPECT_EQ(LineText(9), "line9 cdalpha beta");
  XmBeditorUndo(w);
  EXPECT_EQ(LineText(8), "line8 alpha beta");
  EXPECT_EQ(LineText(9), "line9 alpha beta");
  // Inside the editor's own selection it does nothing.
  Drag(2, 0, 2, 5);
  Move(X(2), Y(2));
  Press(2);
  Release(2);
  TvtPump(App(), 100);
  EXPECT_EQ(LineText(2), "line2 alpha beta");
}

// Root coordinates of a widget-window point.
void ToRoot(Window win, int x, int y, int *rx, int *ry)
{
  Window child;
  XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, rx, ry, &child);
}

struct DragSteps {
  int x0, y0, x1, y1, step;
  bool done;
};
void dragStep(XtPointer closure, XtIntervalId *)
{
  auto *d = (DragSteps *)closure;
  d->step++;
  if (d->step <= 12)
    TvtMotion(dpy, DefaultRootWindow(dpy), d->x0 + (d->x1 - d->x0) * d->step / 12,
              d->y0 + (d->y1 - d->y0) * d->step / 12);
  else if (d->step >= 16) {
    XTestFakeButtonEvent(dpy, 2, False, CurrentTime);
    XFlush(dpy);
    d->done = true;
    return;
  }
  XtAppAddTimeOut(app, 40, dragStep, d);
}
bool dragDone(void *closure) { return ((DragSteps *)closure)->done; }

// Drags with button 2 between root points; the toolkit's drag loop runs
// the steps from timers.
void Button2Drag(int x0, int y0, int x1, int y1)
{
  TvtMotion(dpy, DefaultRootWindow(dpy), x0, y0);
  TvtPump(app, 50);
  DragSteps d = {x0, y0, x1, y1, 0, false};
  XtAppAddTimeOut(app, 80, dragStep, &d);
  XTestFakeButtonEvent(dpy, 2, True, CurrentTime);
  XFlush(dpy);
  TvtPumpUntil(app, 5000, dragDone, &d);
  TvtPump(app, 600);
}

TEST_F(Select, TextDroppedFromAnXmTextArrivesAtTheDropPoint)
{
  XmTextSetString(text, (char *)"dropped words");
  TvtPump(App(), 50);
  XmTextSetSelection(text, 0, 7, XtLastTimestampProcessed(Dpy()));
  TvtPump(App(), 50);
  Position px = 0, py = 0;
  XmTextPosToXY(text, 2, &px, &py);
  int x0, y0, x1, y1;
  ToRoot(XtWindow(text), px, py - 3, &x0, &y0);
  ToRoot(B(w).textWindow, X(6), Y(3), &x1, &y1);
  Button2Drag(x0, y0, x1, y1);
  EXPECT_EQ(LineText(3), "line3 droppedalpha beta");
  TvtScreenshot(Dpy(), XtWindow(shell), "beditor_text_dropped");
}

// A drag source that offers a font name beside text, and notes the
// targets it is asked for.
std::vector<std::string> asked;
Boolean offerConvert(Widget, Atom *, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                     int *format)
{
  char *name = XGetAtomName(dpy, *target);
  asked.push_back(name);
  XFree(name);
  if (*target != XA_STRING)
    return False;
  *value = XtNewString("offered");
  *length = 7;
  *type = XA_STRING;
  *format = 8;
  return True;
}
void offerPress(Widget src, XtPointer, XEvent *ev, Boolean *)
{
  if (ev->xbutton.button != 2)
    return;
  Atom targets[2] = {XInternAtom(dpy, "FONT_NAME", False), XA_STRING};
  Arg a[4];
  XtSetArg(a[0], XmNexportTargets, targets);
  XtSetArg(a[1], XmNnumExportTargets, 2);
  XtSetArg(a[2], XmNdragOperations, XmDROP_COPY);
  XtSetArg(a[3], XmNconvertProc, offerConvert);
  XmDragStart(src, ev, a, 4);
}

TEST_F(Select, ADropNeverAsksForAFontName)
{
  Widget src = XtVaCreateManagedWidget("source", xmDrawingAreaWidgetClass, row, XmNwidth, 40, XmNheight, 40,
                                       NULL);
  XtAddEventHandler(src, ButtonPressMask, False, offerPress, nullptr);
  TvtPump(App(), 200);
  asked.clear();
  int x0, y0, x1, y1;
  ToRoot(XtWindow(src), 20, 20, &x0, &y0);
  ToRoot(B(w).textWindow, X(0), Y(2), &x1, &y1);
  Button2Drag(x0, y0, x1, y1);
  EXPECT_EQ(LineText(2), "offeredline2 alpha beta");
  for (const std::string &t : asked)
    EXPECT_NE(t, "FONT_NAME");
}

} // namespace
