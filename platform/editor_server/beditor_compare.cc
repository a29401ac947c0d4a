// The editor's comparison window: the file as saved beside the text as
// edited, in the source editor widget's difference display (holes, spread
// lines and frames), the two views scrolled together.
#include "beditor_compare.h"

#include <X11/Xatom.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>
#include <stdint.h>

#include <algorithm>

#include "widget/BeditorConfig.h"
#include "widget/BeditorP.h"

// Sets two texts side by side in read-only editor widgets and marks where their lines differ. Both
// texts are loaded first and read back as lines, and the line comparison turns them into a list of
// changes. Each change then becomes holes, spread lines and frames that give both sides the same
// number of rows, which lets one scroll position serve both views. A small shared record ties the
// two views together for scrolling and lives as long as the window's shell. Loading must come
// before comparing, and realizing the shell before its property is written.
Widget NewEditorWidget(Widget parent, const std::vector<Arg> &more)
{
  // The fonts go with the creation: a font slot made without a font has
  // no colour either.
  int fonts = 0;
  const Arg *fontArgs = BeditorFontArgs(&fonts);
  std::vector<Arg> args(fontArgs, fontArgs + fonts);
  args.insert(args.end(), more.begin(), more.end());
  return XmCreateScrolledBrev(parent, (char *)"editor", args.data(), (Cardinal)args.size());
}

std::vector<LineChange> LineChanges(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head])
    head++;
  // The common tail may not reach into the common head: for {x, x} against {x}, head is 1 and tail
  // stays 0, leaving one removed line.
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    tail++;
  size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<LineChange> out;
  if (n == 0 && m == 0)
    return out;
  // With one middle empty there is nothing to align. The size limit bounds the table, which takes
  // four bytes a cell: 2000 by 2000 lines still get aligned, 2001 by 2000 become one change.
  if (n == 0 || m == 0 || n * m > 4000000) {
    out.push_back({(int)head, (int)(head + n), (int)head, (int)(head + m)});
    return out;
  }
  // common[i][j]: the longest common run of lines of a[head+i..] and
  // b[head+j..]; the walk keeps lines where the two agree.
  std::vector<uint32_t> common((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint32_t & { return common[i * (m + 1) + j]; };
  // Filled from the ends backwards, since each cell needs those below and to the right; the extra
  // last row and column stay 0 as the base.
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  size_t i = 0, j = 0, i0 = 0, j0 = 0;
  // i0 and j0 mark where the pending change began; when neither index has moved since the last
  // kept line, nothing is added.
  auto flush = [&] {
    if (i > i0 || j > j0)
      out.push_back({(int)(head + i0), (int)(head + i), (int)(head + j0), (int)(head + j)});
  };
  // For {p, q} against {q, r}: skipping p keeps a run of 1, skipping q keeps 0, so i moves first.
  // The match on q flushes {0, 1, 0, 0}, and the r left over becomes {2, 2, 1, 2} in the last
  // flush. On a tie the line of the first list is skipped first.
  while (i < n || j < m) {
    if (i < n && j < m && a[head + i] == b[head + j]) {
      flush();
      i0 = ++i;
      j0 = ++j;
    } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1)))
      i++;
    else
      j++;
  }
  flush();
  return out;
}

namespace {

// The two views of a comparison, scrolled together.
struct Comparison {
  Widget saved, edited;
  bool following = false;  // one view is following the other
};

// The text's lines as the widget holds them.
std::vector<std::string> linesOf(Widget w)
{
  std::vector<std::string> out;
  BeditorDoc *doc = XmBeditorGetDoc(w);
  BeditorLineBlock *hint = nullptr;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, &hint))
    out.emplace_back(l->text ? l->text : "", (size_t)BeditorGetLineLength(l));
  return out;
}

void load(Widget w, const std::string &text)
{
  BeditorLoader *ld = XmBeditorStartLoad(w);
  // Pieces of at most 1 MiB keep each length within an int. An empty text loads no piece, but the
  // load is still started and stopped.
  for (size_t at = 0; at < text.size(); at += 1 << 20)
    XmBeditorLoadString(w, ld, text.data() + at, (int)std::min<size_t>(1 << 20, text.size() - at));
  XmBeditorStopLoad(w, ld);
}

// A scroll bar of one view moved: the other view's goes with it.
void follow(Widget bar, XtPointer closure, XtPointer call)
{
  auto *c = (Comparison *)closure;
  // Moving the other view can run its scroll bar's callbacks, which lead back here; without this
  // guard the two views would keep answering each other.
  if (c->following)
    return;
  c->following = true;
  bool vertical = false;
  Widget other = nullptr;
  // The view that owns the bar tells the direction, and the one that doesn't is the one to move.
  for (Widget w : {c->saved, c->edited}) {
    Widget v = nullptr, h = nullptr;
    XtVaGetValues(w, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, NULL);
    if (bar == v || bar == h)
      vertical = bar == v;
    else
      other = w;
  }
  int value = ((XmScrollBarCallbackStruct *)call)->value;
  if (other && vertical)
    XmBeditorSetYOffset(other, value);
  else if (other) {
    // The horizontal move goes through the other view's own scroll bar. The zeros leave its slider
    // size and increments as they are, and True runs its callbacks so that the widget scrolls its
    // text.
    Widget h = nullptr;
    XtVaGetValues(other, XmNhorizontalScrollBar, &h, NULL);
    if (h)
      XmScrollBarSetValues(h, value, 0, 0, 0, True);
  }
  c->following = false;
}

void followBars(Widget w, Comparison *c)
{
  Widget bars[2] = {nullptr, nullptr};
  XtVaGetValues(w, XmNverticalScrollBar, &bars[0], XmNhorizontalScrollBar, &bars[1], NULL);
  // Motif calls an increment, page or end-of-range list in place of the value-changed one when
  // that list has callbacks, so the follower has to be on every list.
  for (Widget bar : bars)
    if (bar)
      for (const char *list : {XmNvalueChangedCallback, XmNdragCallback, XmNincrementCallback,
                               XmNdecrementCallback, XmNpageIncrementCallback, XmNpageDecrementCallback,
                               XmNtoTopCallback, XmNtoBottomCallback})
        XtAddCallback(bar, list, follow, c);
}

// The window's account of what it shows, as its property.
void publish(Widget shell, Comparison *c, size_t changes)
{
  int lines[2] = {0, 0}, holes[2] = {0, 0}, spreads[2] = {0, 0}, framed[2] = {0, 0};
  Widget views[2] = {c->saved, c->edited};
  for (int side = 0; side < 2; side++) {
    lines[side] = XmBeditorGetLineCount(views[side]);
    for (int n = 1; n <= lines[side]; n++) {
      // The status is a set of bits, so one line can count in several totals: a status of 5 adds
      // to both holes and framed.
      int status = XmBeditorGetLineStatus(views[side], n);
      holes[side] += (status & 1) != 0;
      spreads[side] += (status & 2) != 0;
      framed[side] += (status & 4) != 0;
    }
  }
  auto pair = [](const int *v) { return std::to_string(v[0]) + " " + std::to_string(v[1]); };
  std::string text = "compare\nlines " + pair(lines) + "\nholes " + pair(holes) + "\nspreads " + pair(spreads) +
                     "\nframed " + pair(framed) + "\nchanges " + std::to_string(changes) + "\n";
  Display *dpy = XtDisplay(shell);
  XChangeProperty(dpy, XtWindow(shell), XInternAtom(dpy, "_TARVEL_EDITOR_MARKS", False), XA_STRING, 8,
                  PropModeReplace, (const unsigned char *)text.data(), (int)text.size());
}

Widget view(Widget form, Pixel hole)
{
  // XtSetArg checks no bounds: another resource here needs a larger vector.
  std::vector<Arg> args(5);
  XtSetArg(args[0], XmNwidth, 480);
  XtSetArg(args[1], XmNheight, 400);
  XtSetArg(args[2], XmNdiffModeOn, True);
  XtSetArg(args[3], XmNviewOnly, True);
  XtSetArg(args[4], XmNholeColor, hole);
  Widget w = NewEditorWidget(form, args);
  XtManageChild(w);
  return w;
}

} // namespace

Widget BeditorCompareWindow(Widget near, const std::string &saved, const std::string &edited, const char *language,
                            const char *title, std::string *why)
{
  Display *dpy = XtDisplay(near);
  Widget shell = XtVaAppCreateShell("tarvel_editor", "TarvelEditor", topLevelShellWidgetClass, dpy, XmNtitle, title,
                                    XmNiconName, title, XmNdeleteResponse, XmDESTROY, NULL);
  // Left unmanaged until all children have their attachments, so that the form lays them out once.
  Widget form = XtVaCreateWidget("compareForm", xmFormWidgetClass, shell, XmNhorizontalSpacing, 4,
                                 XmNverticalSpacing, 4, NULL);
  auto label = [&](const char *name, const char *text, int from, int to) {
    XmString xs = XmStringCreateLocalized((char *)text);
    Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, form, XmNlabelString, xs, XmNalignment,
                                       XmALIGNMENT_BEGINNING, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                       XmATTACH_POSITION, XmNleftPosition, from, XmNrightAttachment,
                                       XmATTACH_POSITION, XmNrightPosition, to, NULL);
    // The label keeps its own copy of the string, so this one is freed here.
    XmStringFree(xs);
    return l;
  };
  Widget savedLabel = label("savedLabel", "As saved", 0, 50);
  label("editedLabel", "As edited", 50, 100);
  XmString closeText = XmStringCreateLocalized((char *)"Close");
  Widget close = XtVaCreateManagedWidget("closeButton", xmPushButtonWidgetClass, form, XmNlabelString, closeText,
                                         XmNmnemonic, (KeySym)'C', XmNbottomAttachment, XmATTACH_FORM,
                                         XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 40,
                                         XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 60, NULL);
  XmStringFree(closeText);
  XtAddCallback(close, XmNactivateCallback, [](Widget, XtPointer s, XtPointer) { XtDestroyWidget((Widget)s); },
                shell);
  XColor hole, exact;
  Pixel holePixel = XAllocNamedColor(dpy, DefaultColormapOfScreen(XtScreen(near)), "gray80", &hole, &exact)
                        ? hole.pixel
                        : (Pixel)-1;
  auto *c = new Comparison();
  c->saved = view(form, holePixel);
  c->edited = view(form, holePixel);
  // The shell owns the record from here on, so every way of destroying the window frees it,
  // including the early return for equal texts.
  XtAddCallback(shell, XmNdestroyCallback, [](Widget, XtPointer p, XtPointer) { delete (Comparison *)p; }, c);
  int side = 0;
  for (Widget w : {c->saved, c->edited}) {
    // The form's child is the scrolled window around the editor, so the attachments go on the
    // parent.
    XtVaSetValues(XtParent(w), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, savedLabel, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, close, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition,
                  side ? 50 : 0, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, side ? 100 : 50, NULL);
    side++;
  }
  load(c->saved, saved);
  load(c->edited, edited);
  // The lines are read back from the widgets so that the change indexes count the same lines as
  // the calls that mark them.
  std::vector<LineChange> changes = LineChanges(linesOf(c->saved), linesOf(c->edited));
  if (changes.empty()) {
    *why = "No changes since the file was saved";
    XtDestroyWidget(shell);
    return nullptr;
  }
  // From the last change up, so that the lines of those above stay put.
  for (auto ch = changes.rbegin(); ch != changes.rend(); ++ch) {
    int n = ch->a1 - ch->a0, m = ch->b1 - ch->b0, rows = std::max(n, m);
    if (n == 0)
      XmBeditorMakeHole(c->saved, ch->a0, m);
    else if (n < m)
      XmBeditorSpreadLine(c->saved, ch->a1, m - n + 1);
    // A change has lines on at least one side, so at most one of the two views gets a hole for it.
    if (m == 0)
      XmBeditorMakeHole(c->edited, ch->b0, n);
    else if (m < n)
      XmBeditorSpreadLine(c->edited, ch->b1, n - m + 1);
    XmBeditorDrawFrame(c->saved, ch->a0 + 1, rows);
    XmBeditorDrawFrame(c->edited, ch->b0 + 1, rows);
  }
  for (Widget w : {c->saved, c->edited}) {
    BeditorSetupRendering(w, language);
    BeditorSetKeybinding(w);
    XmBeditorSetState(w, 0, 0);
    followBars(w, c);
  }
  XtManageChild(form);
  // Creates the shell's X window, which the property written next is set on.
  XtRealizeWidget(shell);
  publish(shell, c, changes.size());
  // The first change in view, with two lines above it (the lines above
  // the first change are the same on both sides).
  for (Widget w : {c->saved, c->edited})
    XmBeditorScroll(w, 2, std::max(1, changes[0].a0 - 1));
  XtPopup(shell, XtGrabNone);
  // The user can close the window at any time, so a caller that keeps this shell needs a destroy
  // callback to forget it.
  return shell;
}
