// Editing surface on a plain scrolled Motif text widget. Bookmarks are
// kept as line numbers and shown with a secondary highlight.
#include <Xm/Text.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "editor_surface.h"

struct EditorSurface {
  Widget text;
  bool loading;
  bool modified;
  EditorSurfaceChanged changed;
  void *closure;
  std::map<long, std::string> bookmarks;
};

namespace {

void valueChanged(Widget, XtPointer closure, XtPointer) {
  EditorSurface *s = (EditorSurface *)closure;
  if (s->loading || s->modified) return;
  s->modified = true;
  if (s->changed) s->changed(s->closure);
}

// Position of the start of LINE (1-based) and of its end (before the
// newline) in the buffer; the last line when LINE is past the end.
void lineBounds(EditorSurface *s, long line, XmTextPosition *start, XmTextPosition *end) {
  char *v = XmTextGetString(s->text);
  long pos = 0;
  for (long l = 1; l < line && v[pos]; pos++)
    if (v[pos] == '\n') l++;
  long e = pos;
  while (v[e] && v[e] != '\n') e++;
  *start = pos;
  *end = e;
  XtFree(v);
}

void showBookmarks(EditorSurface *s) {
  XmTextPosition last = XmTextGetLastPosition(s->text);
  XmTextSetHighlight(s->text, 0, last, XmHIGHLIGHT_NORMAL);
  for (auto &b : s->bookmarks) {
    XmTextPosition a, e;
    lineBounds(s, b.first, &a, &e);
    XmTextSetHighlight(s->text, a, e, XmHIGHLIGHT_SECONDARY_SELECTED);
  }
  // The selection is a highlight too: draw it again over the bookmarks.
  XmTextPosition left, right;
  if (XmTextGetSelectionPosition(s->text, &left, &right) && left < right)
    XmTextSetHighlight(s->text, left, right, XmHIGHLIGHT_SELECTED);
}

void freeSurface(Widget, XtPointer closure, XtPointer) { delete (EditorSurface *)closure; }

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
  return s;
}

Widget widget(EditorSurface *s) { return s->text; }

void setText(EditorSurface *s, const char *data, size_t len) {
  // The text widget holds C strings: a NUL ends the buffer early, which
  // the server notices by comparing text() with what it set.
  std::string copy(data, len);
  s->loading = true;
  XmTextSetString(s->text, copy.data());
  s->loading = false;
  s->modified = false;
  s->bookmarks.clear();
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
}

void selectLine(EditorSurface *s, long line) {
  XmTextPosition a, e;
  lineBounds(s, line, &a, &e);
  XmTextSetInsertionPosition(s->text, a);
  XmTextShowPosition(s->text, a);
  Time t = XtLastTimestampProcessed(XtDisplay(s->text));
  XmTextSetSelection(s->text, a, e, t);
}

void setBookmark(EditorSurface *s, long line, const char *text) {
  s->bookmarks[line] = text ? text : "";
  showBookmarks(s);
}

void clearBookmarks(EditorSurface *s) {
  s->bookmarks.clear();
  showBookmarks(s);
}

int replace(EditorSurface *s, long line, const char *from, const char *to) {
  if (!*from) return -1;
  XmTextPosition a, e;
  lineBounds(s, line, &a, &e);
  char *v = XmTextGetString(s->text);
  std::string text(v + a, v + e);
  XtFree(v);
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

}  // namespace

// Editing a file of many megabytes in the text widget is slow beyond use.
const size_t kTextWidgetMaxBytes = 8u << 20;

const EditorSurfaceOps TextSurfaceOps = {
    create,   widget,      setText,        text,    setSaved,
    goToLine, selectLine,  setBookmark,    clearBookmarks,
    replace,  modified,    setReadOnly,    destroy, kTextWidgetMaxBytes,
};
