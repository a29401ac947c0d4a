// Editing surface on a plain scrolled Motif text widget. Bookmarks are
// kept as line numbers and shown with a secondary highlight.
#include <Xm/Text.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

int load(EditorSurface *s, const char *path) {
  FILE *f = fopen(path, "re");
  if (!f) return errno;
  std::string data;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  int err = ferror(f) ? EIO : 0;
  fclose(f);
  if (err) return err;
  s->loading = true;
  XmTextSetString(s->text, (char *)data.c_str());
  s->loading = false;
  s->modified = false;
  s->bookmarks.clear();
  return 0;
}

// Writes all of DATA to FD; 0 or an errno value.
int writeAll(int fd, const char *data, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t w = write(fd, data + done, len - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return errno ? errno : EIO;
    done += (size_t)w;
  }
  return 0;
}

// The file keeps its inode (clients know their files by device and inode),
// so a complete copy goes to a temporary file in the same directory first
// and stays there when rewriting the file itself fails.
int save(EditorSurface *s, const char *path) {
  std::string tmp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return errno;
  char *v = XmTextGetString(s->text);
  size_t len = strlen(v);
  int err = writeAll(fd, v, len);
  if (close(fd) != 0 && !err) err = errno;
  if (err) {
    unlink(tmp.c_str());
    XtFree(v);
    return err;
  }
  struct stat st;
  if (stat(path, &st) != 0) {
    // A new file: the complete copy simply takes its name.
    mode_t um = umask(0);
    umask(um);
    chmod(tmp.c_str(), 0666 & ~um);
    err = rename(tmp.c_str(), path) == 0 ? 0 : errno;
  } else {
    fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) err = errno;
    else {
      err = writeAll(fd, v, len);
      if (fsync(fd) != 0 && !err) err = errno;
      if (close(fd) != 0 && !err) err = errno;
    }
    if (!err) unlink(tmp.c_str());
  }
  XtFree(v);
  if (err) return err;
  s->modified = false;
  return 0;
}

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

const EditorSurfaceOps TextSurfaceOps = {
    create,      widget,         load,    save,     goToLine,    selectLine,
    setBookmark, clearBookmarks, replace, modified, setReadOnly, destroy,
};
