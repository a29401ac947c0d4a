// Editing surface on a plain scrolled Motif text widget. Bookmarks are
// kept as line numbers and shown with a secondary highlight, drawn once
// for all the bookmarks a request sets; lines are found through an index
// of line starts that lives until the text changes.
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "editor_surface.h"

struct EditorSurface {
  Widget text;
  bool loading;
  bool modified;
  EditorSurfaceChanged changed;
  void *closure;
  std::map<long, std::string> bookmarks;
  XtIntervalId look;                     // 0 unless the bookmarks are to be looked at
  bool dirty;                            // the bookmarks changed since they were drawn
  long drawn_from, drawn_to;             // lines whose bookmarks are all drawn
  std::vector<XmTextPosition> starts;    // line starts; empty until needed again
  XmTextPosition length;                 // the text's length when STARTS was made
};

namespace {

void valueChanged(Widget, XtPointer closure, XtPointer) {
  EditorSurface *s = (EditorSurface *)closure;
  s->starts.clear();
  if (s->loading || s->modified) return;
  s->modified = true;
  if (s->changed) s->changed(s->closure);
}

// The index of line starts, made from the text when it changed.
const std::vector<XmTextPosition> &lineStarts(EditorSurface *s) {
  if (!s->starts.empty()) return s->starts;
  char *v = XmTextGetString(s->text);
  s->starts.push_back(0);
  long pos = 0;
  for (; v[pos]; pos++)
    if (v[pos] == '\n') s->starts.push_back(pos + 1);
  s->length = pos;
  XtFree(v);
  return s->starts;
}

// Position of the start of LINE (1-based) and of its end (before the
// newline) in the buffer; the last line when LINE is past the end.
void lineBounds(EditorSurface *s, long line, XmTextPosition *start, XmTextPosition *end) {
  const std::vector<XmTextPosition> &starts = lineStarts(s);
  size_t i = std::min((size_t)std::max(line, 1L), starts.size()) - 1;
  *start = starts[i];
  *end = i + 1 < starts.size() ? starts[i + 1] - 1 : s->length;
}

// The text widget keeps its highlights in a list that each new one walks,
// so it is given the bookmarks around the lines in view, at most this many.
const size_t kDrawnBookmarks = 2000;
const long kViewRows = 24;

// The line at the top of the view.
long topLine(EditorSurface *s) {
  const std::vector<XmTextPosition> &starts = lineStarts(s);
  XmTextPosition top = XmTextGetTopCharacter(s->text);
  return (long)(std::upper_bound(starts.begin(), starts.end(), top) - starts.begin());
}

// Highlights the bookmarks around the lines in view.
void showBookmarks(EditorSurface *s) {
  long top = topLine(s);
  auto first = s->bookmarks.lower_bound(top);
  for (size_t n = 0; n < kDrawnBookmarks / 2 && first != s->bookmarks.begin(); n++) --first;
  auto last = first;
  for (size_t n = 0; n < kDrawnBookmarks && last != s->bookmarks.end(); n++) ++last;
  s->drawn_from = first == s->bookmarks.begin() ? 1 : first->first;
  s->drawn_to = last == s->bookmarks.end() ? LONG_MAX : std::prev(last)->first;
  s->dirty = false;
  XmTextDisableRedisplay(s->text);
  XmTextSetHighlight(s->text, 0, XmTextGetLastPosition(s->text), XmHIGHLIGHT_NORMAL);
  for (auto b = first; b != last; ++b) {
    XmTextPosition a, e;
    lineBounds(s, b->first, &a, &e);
    XmTextSetHighlight(s->text, a, e, XmHIGHLIGHT_SECONDARY_SELECTED);
  }
  // The selection is a highlight too: draw it again over the bookmarks.
  XmTextPosition left, right;
  if (XmTextGetSelectionPosition(s->text, &left, &right) && left < right)
    XmTextSetHighlight(s->text, left, right, XmHIGHLIGHT_SELECTED);
  XmTextEnableRedisplay(s->text);
}

// Draws the bookmarks again when they changed or the view moved past
// those drawn.
void lookAtBookmarks(XtPointer closure, XtIntervalId *) {
  EditorSurface *s = (EditorSurface *)closure;
  s->look = 0;
  long top = s->dirty ? 0 : topLine(s);
  if (s->dirty || top < s->drawn_from || top + kViewRows > s->drawn_to) showBookmarks(s);
}

// The bookmarks are looked at once the request or event at hand is done.
void lookLater(EditorSurface *s) {
  if (!s->look)
    s->look = XtAppAddTimeOut(XtWidgetToApplicationContext(s->text), 0, lookAtBookmarks, s);
}

void bookmarksChanged(EditorSurface *s) {
  s->dirty = true;
  lookLater(s);
}

void viewMoved(Widget, XtPointer closure, XtPointer) { lookLater((EditorSurface *)closure); }

void freeSurface(Widget, XtPointer closure, XtPointer) {
  EditorSurface *s = (EditorSurface *)closure;
  if (s->look) XtRemoveTimeOut(s->look);
  delete s;
}

EditorSurface *create(Widget parent, const char *name, EditorSurfaceChanged changed,
                      void *closure) {
  EditorSurface *s = new EditorSurface();
  Arg args[4];
  int n = 0;
  XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
  XtSetArg(args[n], XmNrows, 24); n++;
  XtSetArg(args[n], XmNcolumns, 80); n++;
  s->text = XmCreateScrolledText(parent, (char *)name, args, n);
  XtManageChild(s->text);
  s->changed = changed;
  s->closure = closure;
  XtAddCallback(s->text, XmNvalueChangedCallback, valueChanged, s);
  XtAddCallback(s->text, XmNdestroyCallback, freeSurface, s);
  XtAddCallback(s->text, XmNmotionVerifyCallback, viewMoved, s);
  if (Widget bar = XtNameToWidget(XtParent(s->text), "VertScrollBar")) {
    for (const char *cb : {XmNvalueChangedCallback, XmNdragCallback, XmNincrementCallback,
                           XmNdecrementCallback, XmNpageIncrementCallback,
                           XmNpageDecrementCallback, XmNtoTopCallback, XmNtoBottomCallback})
      XtAddCallback(bar, cb, viewMoved, s);
  }
  return s;
}

Widget widget(EditorSurface *s) { return s->text; }

std::string text(EditorSurface *s);

int setText(EditorSurface *s, std::string *data) {
  // The text widget holds C strings: a NUL ends the buffer early.
  s->loading = true;
  XmTextSetString(s->text, (char *)data->c_str());
  s->loading = false;
  s->modified = false;
  s->starts.clear();
  s->bookmarks.clear();
  return text(s) == *data;
}

std::string text(EditorSurface *s) {
  char *v = XmTextGetString(s->text);
  std::string out = v ? v : "";
  XtFree(v);
  return out;
}

void setSaved(EditorSurface *s) { s->modified = false; }

void goToLine(EditorSurface *s, long line, long column) {
  XmTextPosition a, e;
  lineBounds(s, line, &a, &e);
  XmTextPosition pos = a;
  if (column > 1) pos = a + column - 1 < e ? a + column - 1 : e;
  XmTextSetInsertionPosition(s->text, pos);
  XmTextShowPosition(s->text, pos);
  lookLater(s);
}

void selectLine(EditorSurface *s, long line) {
  XmTextPosition a, e;
  lineBounds(s, line, &a, &e);
  XmTextSetInsertionPosition(s->text, a);
  XmTextShowPosition(s->text, a);
  Time t = XtLastTimestampProcessed(XtDisplay(s->text));
  XmTextSetSelection(s->text, a, e, t);
  lookLater(s);
}

void setBookmark(EditorSurface *s, long line, const char *text) {
  s->bookmarks[line] = text ? text : "";
  bookmarksChanged(s);
}

void clearBookmarks(EditorSurface *s) {
  s->bookmarks.clear();
  bookmarksChanged(s);
}

int replace(EditorSurface *s, long line, const char *from, const char *to) {
  if (!*from) return -1;
  XmTextPosition a, e;
  lineBounds(s, line, &a, &e);
  std::vector<char> line_text((size_t)(e - a) * MB_CUR_MAX + 1, '\0');
  if (e > a && XmTextGetSubstring(s->text, a, (int)(e - a), (int)line_text.size(),
                                  line_text.data()) != XmCOPY_SUCCEEDED)
    return -1;
  std::string text = line_text.data();
  size_t at = text.find(from);
  if (at == std::string::npos) return -1;
  XmTextReplace(s->text, a + (XmTextPosition)at, a + (XmTextPosition)(at + strlen(from)),
                (char *)to);
  return 0;
}

int modified(EditorSurface *s) { return s->modified; }

void setReadOnly(EditorSurface *s, int read_only) {
  XtVaSetValues(s->text, XmNeditable, read_only ? False : True, NULL);
}

void destroy(EditorSurface *s) { XtDestroyWidget(XtParent(s->text)); }

// The text widget has one way of showing text and no key bindings of its own.
void setLanguage(EditorSurface *, const char *, const char *) {}
void bindKey(EditorSurface *, Widget, const char *) {}

int command(EditorSurface *s, const char *action, std::string *why) {
  Time t = XtLastTimestampProcessed(XtDisplay(s->text));
  if (!strcmp(action, "copyToClipboard")) XmTextCopy(s->text, t);
  else if (!strcmp(action, "cutToClipboard")) XmTextCut(s->text, t);
  else if (!strcmp(action, "pasteFromClipboard")) XmTextPaste(s->text);
  else {
    *why = "Not available in the plain text editor";
    return 0;
  }
  return 1;
}

Widget frame(EditorSurface *s) { return XtParent(s->text); }

}  // namespace

// Editing a file of many megabytes in the text widget is slow beyond use.
const size_t kTextWidgetMaxBytes = 8u << 20;

const EditorSurfaceOps TextSurfaceOps = {
    create,   widget,      setText,        text,    setSaved,
    goToLine, selectLine,  setBookmark,    clearBookmarks,
    replace,  modified,    setReadOnly,    destroy, kTextWidgetMaxBytes,
    setLanguage, bindKey,  command, frame,
    nullptr,     nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,     nullptr,  nullptr,
    // (the language's services need the source editor widget)
    nullptr,     nullptr,  nullptr, nullptr,
};
