// Editing surface on the source editor widget (XmBeditor): the widget is
// configured as its host configures it (installation's language modules,
// resource file and key bindings), the language follows the protocol's
// module or the file's name, bookmarks live on the lines they mark and a
// replace is an edit that undo takes back.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/CutPaste.h>
#include <Xm/PanedW.h>
#include <Xm/Xm.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "beditor_compare.h"
#include "editor_surface.h"
#include "widget/BeditorConfig.h"
#include "widget/BeditorP.h"

// The file-type rules of the toolkit, where the program has them.
extern "C" const char *GetModuleOption(const char *ruleFile, const char *module) __attribute__((weak));

// The surface record (each surface has its own, behind EditorSurface).
struct BSurface {
  Widget editor;
  EditorSurfaceChanged changed;
  void *closure;
  bool reported;         // a change was reported since the text was set or saved
  std::string language;  // the language key given last
  int nextBookmark;      // the number the next bookmark gets
  XtIntervalId redraw;   // 0 unless a redraw of the view waits
  bool readOnly;         // as the server set it
  Pixel background;      // the editor's own background
  bool drawnLoading;     // the file's first page was drawn while the rest loaded
  bool loadFailed;       // a read of the file's rest failed: the text is not all of it
  // The views of the text, one a pane of PANES: EDITOR is the first, the
  // one the server knows; CURRENT the one that had the focus last.
  Widget panes;
  std::vector<Widget> views;
  Widget current;
  // The host's buttons and the descriptions of their keys, bound again on
  // every view when a view is added.
  std::vector<std::pair<Widget, std::string>> keys;
  XtIntervalId flash;    // 0 unless a flashed bracket is shown
  Widget comparison;     // the shell of the comparison with the saved file, or null
  // The file's path and the compiler options its owner gave it (include
  // directories made absolute), for the language module's completion.
  std::string path, options;
};

namespace {

BSurface *B(EditorSurface *s) { return (BSurface *)s; }
XmBeditorPart &P(Widget w) { return ((XmBeditorWidget)w)->beditor; }

// The installation root: $TARVEL, or the folder of this program.
std::string installRoot()
{
  const char *env = getenv("TARVEL");
  if (env && *env)
    return env;
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return ".";
  std::string path(exe, (size_t)n);
  return path.substr(0, path.rfind('/'));
}

// Once per process: the editor's resources, fonts, languages and keys.
// The fixed key bindings call the host's "Help" action on the Help key:
// the host registers it.
void initEditor(Widget parent)
{
  std::string root = installRoot();
  // A language module's options (its user keywords) are the file-type
  // rules' text for it: the user's rules, else the installation's.
  const char *home = getenv("HOME");
  std::string own = std::string(home ? home : "") + "/.tarvel/tarvel.bind";
  if (GetModuleOption)
    GetModuleOption(access(own.c_str(), R_OK) == 0 ? own.c_str() : (root + "/tarvel.bind").c_str(), "");
  BeditorInitResources(parent, (root + "/brev_langs.so").c_str(), (root + "/Beditor.ad").c_str(),
                       (root + "/beditor.keys").c_str());
}

void changedCb(Widget, XtPointer closure, XtPointer call)
{
  BSurface *s = (BSurface *)closure;
  int modified = ((XmBeditorChangedCallbackStruct *)call)->modified;
  if (modified == 0)
    s->reported = false;
  if (modified != 1 || s->reported)
    return;
  s->reported = true;
  if (s->changed)
    s->changed(s->closure);
}

// Read-only views take the editor resources' read-only background; a
// file holding a NUL byte, or one not read whole, is shown read-only too
// (the server never saves it).
void applyViewOnly(BSurface *s)
{
  bool inexact = XmBeditorLoadedNul(s->editor) || s->loadFailed;
  for (Widget w : s->views)
    XtVaSetValues(w, XmNviewOnly, s->readOnly || inexact ? True : False, XmNbackground,
                  s->readOnly ? brev_resources.readOnlyBackground : s->background, NULL);
}

// A long file is shown from its first part while the widget loads the
// rest; whatever needs the whole text finishes the load first (the
// widget's access functions do).
void finishLoading(BSurface *s) { XmBeditorFinishLoad(s->editor); }

// The document shown, also while the whole text loads.
BeditorDoc *shownDoc(Widget w) { return ((XmBeditorWidget)w)->beditor.doc; }

// The end of a file's load: a NUL byte found far down, or a read that
// failed, makes it read-only.
void loadEnded(Widget, XtPointer closure, XtPointer call)
{
  auto *cb = (XmBeditorLoadCallbackStruct *)call;
  if (!cb->finished || cb->fd != -1)
    return;
  BSurface *s = (BSurface *)closure;
  s->loadFailed = cb->error != 0;
  applyViewOnly(s);
}

void comparisonGone(Widget, XtPointer closure, XtPointer) { ((BSurface *)closure)->comparison = nullptr; }

void freeSurface(Widget, XtPointer closure, XtPointer)
{
  BSurface *s = (BSurface *)closure;
  if (s->comparison) {
    XtRemoveCallback(s->comparison, XmNdestroyCallback, comparisonGone, s);
    XtDestroyWidget(s->comparison);
  }
  if (s->redraw)
    XtRemoveTimeOut(s->redraw);
  if (s->flash)
    XtRemoveTimeOut(s->flash);
  delete s;
}

// The view is drawn again once the request at hand is done (many
// bookmarks of one request make one redraw).
void redrawNow(XtPointer closure, XtIntervalId *)
{
  BSurface *s = (BSurface *)closure;
  s->redraw = 0;
  for (Widget w : s->views) {
    RefreshViewPort(w);
    BeditorDrawCursor(w);
  }
}

void redrawLater(BSurface *s)
{
  if (!s->redraw)
    s->redraw = XtAppAddTimeOut(XtWidgetToApplicationContext(s->editor), 0, redrawNow, s);
}

std::string selectedText(BeditorDoc *doc);

// The primary selection, for the line the owner selected: the selected
// text of the document at the time it is asked for.
Boolean convertPrimary(Widget w, Atom *, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                       int *format)
{
  Display *dpy = XtDisplay(w);
  Atom targets = XInternAtom(dpy, "TARGETS", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False),
       text = XInternAtom(dpy, "TEXT", False);
  if (*target == targets) {
    Atom *list = (Atom *)XtMalloc(4 * sizeof(Atom));
    list[0] = targets;
    list[1] = XA_STRING;
    list[2] = utf8;
    list[3] = text;
    *type = XA_ATOM;
    *value = (XtPointer)list;
    *length = 4;
    *format = 32;
    return True;
  }
  if (*target != XA_STRING && *target != utf8 && *target != text)
    return False;
  BeditorDoc *doc = XmBeditorGetDoc(w);
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return False;
  std::string out = selectedText(doc);
  char *copy = XtMalloc((Cardinal)out.size() + 1);
  memcpy(copy, out.c_str(), out.size() + 1);
  *type = *target == text ? XA_STRING : *target;
  *value = (XtPointer)copy;
  *length = out.size();
  *format = 8;
  return True;
}

// The view that had the focus last (the first while none had).
Widget cur(BSurface *s)
{
  for (Widget w : s->views)
    if (w == s->current)
      return w;
  return s->editor;
}

void viewFocused(Widget w, XtPointer closure, XEvent *event, Boolean *)
{
  if (event->type == FocusIn)
    ((BSurface *)closure)->current = w;
}

void viewGone(Widget w, XtPointer closure, XtPointer)
{
  BSurface *s = (BSurface *)closure;
  s->views.erase(std::remove(s->views.begin(), s->views.end(), w), s->views.end());
  if (s->editor == w && !s->views.empty())
    s->editor = s->views[0];
  if (s->current == w)
    s->current = s->editor;
}

// The host's keys on every view (installing a view's key bindings takes
// every translation off the views of its text).
void bindKeys(BSurface *s)
{
  for (auto &k : s->keys)
    BeditorSetAccelerator(k.first, k.second.c_str(), s->views.data(), (int)s->views.size());
}

// The lines a new window's text shows.
const int kViewLines = 24;

// A new view of the text, in a pane below the others.
Widget addView(BSurface *s)
{
  std::vector<Arg> args(2);
  XtSetArg(args[0], XmNwidth, 640);
  XtSetArg(args[1], XmNheight, 120);
  Widget w = NewEditorWidget(s->panes, args);
  // The first view is as many lines high as the plain text surface's,
  // whatever the fonts' height; a pane split off is a few lines.
  if (s->views.empty()) {
    Dimension spacing = 0, bar = 0;
    XtVaGetValues(XtParent(w), XmNspacing, &spacing, NULL);
    if (P(w).horizontalScrollBar)
      XtVaGetValues(P(w).horizontalScrollBar, XmNheight, &bar, NULL);
    int borders = w->core.height - P(w).textHeight;
    XtVaSetValues(XtParent(w), XmNheight, kViewLines * P(w).lineHeight + borders + spacing + bar, NULL);
  }
  XtManageChild(w);
  if (!s->views.empty())
    XmBeditorSetDoc(w, XmBeditorGetDoc(s->views[0]));
  s->views.push_back(w);
  BeditorSetupRendering(w, s->language.c_str());
  BeditorSetKeybinding(w);
  bindKeys(s);
  XtAddCallback(w, XmNbeditorChanged, changedCb, s);
  XtAddCallback(w, XmNdestroyCallback, viewGone, s);
  XtAddCallback(w, XmNbeditorLoad, loadEnded, s);
  XtAddEventHandler(w, FocusChangeMask, False, viewFocused, s);
  if (s->views.size() > 1) {
    applyViewOnly(s);
    DrawDocument(w);
  }
  return w;
}

// Back to the one view (a new text comes).
void dropPanes(BSurface *s)
{
  while (s->views.size() > 1)
    XtDestroyWidget(XtParent(s->views.back())), s->views.pop_back();
  s->current = s->editor;
}

void typeOver(Widget w, int l1, int c1, int l2, int c2, const std::string &text);

EditorSurface *create(Widget parent, const char *, EditorSurfaceChanged changed, void *closure)
{
  initEditor(parent);
  BSurface *s = new BSurface();
  s->changed = changed;
  s->closure = closure;
  s->nextBookmark = 1;
  s->panes = XtVaCreateManagedWidget("panes", xmPanedWindowWidgetClass, parent, XmNmarginWidth, 0,
                                     XmNmarginHeight, 0, XmNspacing, 6, NULL);
  s->editor = s->current = addView(s);
  XtVaGetValues(s->editor, XmNbackground, &s->background, NULL);
  XtAddCallback(s->panes, XmNdestroyCallback, freeSurface, s);
  return (EditorSurface *)s;
}

Widget widget(EditorSurface *es) { return B(es)->editor; }

int setText(EditorSurface *es, std::string *data)
{
  BSurface *s = B(es);
  dropPanes(s);
  // The widget's lines may hold NUL bytes, but the text up to the first
  // one is all the server gets to keep, so that such files stay read-only
  // as on every surface.
  size_t len = data->size();
  const char *nul = (const char *)memchr(data->data(), 0, len);
  if (nul)
    len = (size_t)(nul - data->data());
  // A fresh document: no undo, no bookmarks.
  XmBeditorEmptyDoc(s->editor);
  BeditorDoc *doc = shownDoc(s->editor);
  BeditorLoader *ld = BeditorStartLoad(doc, s->editor);
  for (size_t at = 0; at < len;) {
    int chunk = (int)std::min<size_t>(len - at, 1 << 20);
    BeditorLoadString(doc, data->data() + at, chunk, ld);
    at += (size_t)chunk;
  }
  BeditorStopLoad(doc, ld);
  doc->flags |= BEDITOR_DOC_LOADED;
  s->loadFailed = false;
  s->reported = false;
  s->nextBookmark = 1;
  applyViewOnly(s);
  BeditorSetupRendering(s->editor, s->language.c_str());
  DrawDocument(s->editor);
  return nul == nullptr;
}

// The first time the view is drawn after a file was given: whether the
// rest of it was still loading then.
void firstDrawn(Widget w, XtPointer closure, XEvent *event, Boolean *)
{
  if (event->type != Expose)
    return;
  BSurface *s = (BSurface *)closure;
  s->drawnLoading = XmBeditorLoadingParts(w);
  XtRemoveEventHandler(w, ExposureMask, False, firstDrawn, s);
}

// A file is shown from its first part at once while the rest loads.
int loadFile(EditorSurface *es, int fd, int *exact)
{
  BSurface *s = B(es);
  dropPanes(s);
  s->loadFailed = false;
  int err = XmBeditorLoadFdInParts(s->editor, fd);
  s->drawnLoading = false;
  if (XmBeditorLoadingParts(s->editor) && !XtIsRealized(s->editor))
    XtAddEventHandler(s->editor, ExposureMask, False, firstDrawn, s);
  s->reported = false;
  s->nextBookmark = 1;
  applyViewOnly(s);
  BeditorSetupRendering(s->editor, s->language.c_str());
  DrawDocument(s->editor);
  *exact = !XmBeditorLoadedNul(s->editor);
  return err;
}

int exact(EditorSurface *es)
{
  finishLoading(B(es));
  return !XmBeditorLoadedNul(B(es)->editor) && !B(es)->loadFailed;
}

std::string text(EditorSurface *es)
{
  BSurface *s = B(es);
  finishLoading(s);
  // The file's text as the widget writes it: lines typed follow the
  // editor's settings of tabs and indentation, the rest keep their bytes.
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  if (!f || XmBeditorWriteFile(s->editor, f) != 0) {
    if (f)
      fclose(f);
    free(buf);
    char *t = BeditorDocText(XmBeditorGetDoc(s->editor), &len);
    std::string out(t, len);
    free(t);
    return out;
  }
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}

void setSaved(EditorSurface *es)
{
  BSurface *s = B(es);
  finishLoading(s);
  XmBeditorSetState(s->editor, 0, 0);
  s->reported = false;
}

// The line numbered LINE, or the last one when LINE is past the end.
BeditorLine *lineAt(BSurface *s, long line, int *number)
{
  BeditorDoc *doc = shownDoc(s->editor);
  int count = BeditorLineCount(doc);
  *number = (int)std::max(1L, std::min(line, (long)count));
  return GetLineByNumber(doc, *number);
}

void showCursor(BSurface *s)
{
  XmBeditorMakeCursorVisible(s->editor, 5);
  redrawLater(s);
}

void goToLine(EditorSurface *es, long line, long column)
{
  BSurface *s = B(es);
  // A line the part shown holds whole needs no more of the text (the
  // cursor stays on it when the rest comes).
  BeditorDoc *shown = shownDoc(s->editor);
  if (!XmBeditorLoadingParts(s->editor) || line < 1 || line >= BeditorLineCount(shown))
    finishLoading(s);
  int n;
  BeditorLine *l = lineAt(s, line, &n);
  if (!l)
    return;
  int col = column > 1 ? (int)std::min(column - 1, (long)BeditorGetLineLength(l)) : 0;
  BeditorEraseCursor(s->editor);
  BeditorMoveCursorTo(s->editor, l, col);
  BeditorSetAnchor(s->editor, n, col);
  showCursor(s);
}

void selectLine(EditorSurface *es, long line)
{
  BSurface *s = B(es);
  finishLoading(s);
  int n;
  BeditorLine *l = lineAt(s, line, &n);
  if (!l)
    return;
  BeditorDoc *doc = XmBeditorGetDoc(s->editor);
  BeditorEraseCursor(s->editor);
  BeditorMarkSelection(doc);
  BeditorMoveCursorTo(s->editor, l, 0);
  BeditorSetAnchor(s->editor, n, 0);
  doc->selection[0] = {n, n, 0, (unsigned short)std::min(BeditorGetLineLength(l), 0xffff), 0, 0};
  doc->flags = (unsigned char)((doc->flags | BEDITOR_DOC_SELECTION) & ~BEDITOR_DOC_BLOCK_SELECTION);
  BeditorMarkSelection(doc);
  Time t = XtLastTimestampProcessed(XtDisplay(s->editor));
  XtOwnSelection(s->editor, XA_PRIMARY, t ? t : CurrentTime, convertPrimary, nullptr, nullptr);
  showCursor(s);
}

void setBookmark(EditorSurface *es, long line, const char *)
{
  BSurface *s = B(es);
  finishLoading(s);
  BeditorDoc *doc = XmBeditorGetDoc(s->editor);
  BeditorLine *l = line <= INT_MAX ? GetLineByNumber(doc, (int)line) : nullptr;
  // Bookmark numbers have 16 bits: the first 65535 of a text are shown.
  if (!l || BeditorGetBookmark(doc, l) || s->nextBookmark > 0xffff)
    return;
  BeditorSetBookmark(doc, l, s->nextBookmark++);
  l->flags |= BEDITOR_LINE_REDRAW;
  redrawLater(s);
}

void clearBookmarks(EditorSurface *es)
{
  BSurface *s = B(es);
  finishLoading(s);
  BeditorDoc *doc = XmBeditorGetDoc(s->editor);
  // the marks are read beside the records; a line is taken from the store
  // (a packed block's records are not in memory)
  int start = 1;
  for (BeditorLineBlock *b = doc->first; b; start += b->count, b = b->next)
    if (b->extra)
      for (int i = 0; i < b->count; i++)
        if (b->extra[i].bookmark) {
          BeditorLine *l = GetLineByNumber(doc, start + i);
          BeditorSetBookmark(doc, l, 0);
          l->flags |= BEDITOR_LINE_REDRAW;
        }
  s->nextBookmark = 1;
  redrawLater(s);
}

int replace(EditorSurface *es, long line, const char *from, const char *to)
{
  BSurface *s = B(es);
  finishLoading(s);
  BeditorDoc *doc = XmBeditorGetDoc(s->editor);
  BeditorLine *l = *from && line <= INT_MAX ? GetLineByNumber(doc, (int)line) : nullptr;
  if (!l)
    return -1;
  std::string t(l->text, (size_t)l->length);
  size_t at = t.find(from);
  if (at == std::string::npos || at + strlen(from) > 0xffff)
    return -1;
  // The found text selected and typed over: one step of undo.
  typeOver(s->editor, (int)line, (int)at, (int)line, (int)(at + strlen(from)), to);
  return 0;
}

// (Every edit finishes a load first: the part shown tells.)
int modified(EditorSurface *es) { return (shownDoc(B(es)->editor)->flags & BEDITOR_DOC_MODIFIED) != 0; }

void setReadOnly(EditorSurface *es, int read_only)
{
  BSurface *s = B(es);
  s->readOnly = read_only != 0;
  applyViewOnly(s);
}

void destroy(EditorSurface *es) { XtDestroyWidget(B(es)->panes); }

// The language modules by the ends of the names of their files.
const struct {
  const char *language;
  const char *ends[12];
} kLanguageSuffixes[] = {
    {"C", {".c", ".i", ".y", ".yy"}},
    {"C++", {".cc", ".cpp", ".cxx", ".c++", ".C", ".h", ".hh", ".hpp", ".hxx", ".H", ".ii"}},
    {"python", {".py", ".pyw"}},
    {"java", {".java"}},
    {"js", {".js"}},
    {"perl", {".pl", ".pm"}},
    {"ruby", {".rb"}},
    {"eruby", {".rhtml", ".erb"}},
    {"tcltk", {".tcl", ".tk"}},
    {"sh", {".sh", ".bash", ".ksh"}},
    {"csh", {".csh", ".tcsh"}},
    {"fortran", {".f", ".for", ".FOR", ".f77", ".F"}},
    {"fortran95", {".f90", ".F90", ".f95"}},
    {"ada", {".ada", ".adb", ".ads"}},
    {"pascal", {".pas", ".pp"}},
    {"modula", {".mod", ".def"}},
    {"makefile", {"/Makefile", "/makefile", "/GNUmakefile", ".mk", ".mak"}},
    {"html", {".html", ".htm", ".php", ".phtml", ".php3", ".php4", ".php5"}},
    {"sgml", {".sgml", ".sgm"}},
    {"asp", {".asp"}},
    {"lex", {".l", ".lex"}},
    {"objc", {".m"}},
    {"idl", {".idl"}},
    {"proc", {".pc"}},
    {"tex", {".tex", ".sty"}},
    {"asm86", {".s", ".S", ".asm"}},
    {"plsql", {".sql"}},
    {"rexx", {".rexx", ".rex"}},
    {"rebol", {".r"}},
    {"caml", {".ml", ".mli"}},
    {"informix4gl", {".4gl"}},
    {"conf", {".conf", ".cfg", ".ini"}},
};

// The language key of MODULE (the table's own spelling, whatever the case
// of MODULE), or else of the name PATH; "" for none.
std::string languageOf(const char *module, const char *path)
{
  const ParserDescription *const *table = (const ParserDescription *const *)BeditorLanguageTable();
  if (module && *module) {
    for (const ParserDescription *const *d = table; d && *d; d++)
      if (strcasecmp((*d)->key, module) == 0)
        return (*d)->key;
    return module;
  }
  std::string name = path ? path : "";
  for (const auto &l : kLanguageSuffixes)
    for (const char *end : l.ends) {
      size_t n = end ? strlen(end) : 0;
      if (n && name.size() > n && name.compare(name.size() - n, n, end) == 0)
        return l.language;
    }
  return "";
}

// The description of the text's language module, NULL for none.
const ParserDescription *description(BSurface *s)
{
  return FindParserDescription((const ParserDescription *const *)BeditorLanguageTable(), s->language.c_str());
}

void setLanguage(EditorSurface *es, const char *module, const char *path)
{
  BSurface *s = B(es);
  s->path = path ? path : "";
  std::string language = languageOf(module, path);
  if (language == s->language)
    return;
  s->language = language;
  for (Widget w : s->views)
    BeditorSetupRendering(w, s->language.c_str());
  for (Widget w : s->views)
    DrawDocument(w);
}

void bindKey(EditorSurface *es, Widget button, const char *description)
{
  BSurface *s = B(es);
  s->keys.push_back({button, description});
  BeditorSetAccelerator(button, description, s->views.data(), (int)s->views.size());
}

// Line N of DOC ("" past its end).
std::string lineText(BeditorDoc *doc, int n)
{
  BeditorLine *l = GetLineByNumber(doc, n);
  return l ? std::string(l->text, (size_t)BeditorGetLineLength(l)) : std::string();
}

std::string lower(std::string t)
{
  for (char &c : t)
    c = (char)tolower((unsigned char)c);
  return t;
}

bool wordChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

// Puts the insertion point of W at COLUMN (from 0) of LINE, with no
// selection, and shows it.
void moveTo(BSurface *s, Widget w, int line, int column)
{
  BeditorLine *l = GetLineByNumber(XmBeditorGetDoc(w), line);
  if (!l)
    return;
  XmBeditorUnselect(w);
  BeditorEraseCursor(w);
  BeditorMoveCursorTo(w, l, column);
  BeditorSetAnchor(w, line, column);
  XmBeditorMakeCursorVisible(w, 5);
  redrawLater(s);
}

// Marks the text from column C1 of line L1 to column C2 of line L2 as
// the selection.
void markSpan(BeditorDoc *doc, int l1, int c1, int l2, int c2)
{
  BeditorMarkSelection(doc);
  doc->selection[0] = {l1, l2, (unsigned short)c1, (unsigned short)c2, 0, 0};
  doc->flags = (unsigned char)((doc->flags | BEDITOR_DOC_SELECTION) & ~BEDITOR_DOC_BLOCK_SELECTION);
  BeditorMarkSelection(doc);
}

// Selects columns FROM to TO of LINE, the insertion point at the end
// (AT_END) or at the start, and shows it.
void selectSpan(BSurface *s, Widget w, int line, int from, int to, bool atEnd)
{
  if (line > BeditorLineCount(XmBeditorGetDoc(w)))
    return;
  moveTo(s, w, line, atEnd ? to : from);
  BeditorSetAnchor(w, line, atEnd ? from : to);
  markSpan(XmBeditorGetDoc(w), line, from, line, to);
}

// Types TEXT over the span from column C1 of line L1 to column C2 of
// line L2: one step of undo.
void typeOver(Widget w, int l1, int c1, int l2, int c2, const std::string &text)
{
  BeditorDoc *doc = XmBeditorGetDoc(w);
  BeditorLine *l = GetLineByNumber(doc, l1);
  if (!l)
    return;
  BeditorEraseCursor(w);
  BeditorMoveCursorTo(w, l, c1);
  markSpan(doc, l1, c1, l2, c2);
  BeditorDeleteSelection(w);
  const char *t = text.c_str();
  int len = (int)text.size();
  if (len > 0) {
    BeditorInsertTexts(w, nullptr, &t, &len, 1);
    BeditorChainUndo(doc);
  } else {
    BeditorRefresh(w);
    BeditorCallChanged(w, nullptr, XmBEDITOR_CHANGED);
  }
}

// The selected text of DOC ("" for none or a block).
std::string selectedText(BeditorDoc *doc)
{
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return "";
  const BeditorSelection &sel = doc->selection[0];
  std::string out;
  for (int n = sel.startLine; n <= sel.endLine; n++) {
    BeditorLine *l = GetLineByNumber(doc, n);
    if (!l)
      break;
    std::string t(l->text, (size_t)BeditorGetLineLength(l));
    size_t from = n == sel.startLine ? std::min<size_t>(sel.startColumn, t.size()) : 0;
    size_t to = n == sel.endLine ? std::min<size_t>(sel.endColumn, t.size()) : t.size();
    out += t.substr(from, to > from ? to - from : 0);
    if (n < sel.endLine)
      out += "\n";
  }
  return out;
}

int find(EditorSurface *es, const char *text, int flags)
{
  BSurface *s = B(es);
  finishLoading(s);
  bool cs = flags & kFindCase, back = flags & kFindBackward;
  std::string what = cs ? text : lower(text);
  Widget w = cur(s);
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int count = BeditorLineCount(doc);
  if (what.empty() || count < 1)
    return 0;
  int line = std::max(1, P(w).cursorLine);
  size_t col = (size_t)P(w).cursorColumn;
  // From the end of a selection on the line forward, from its start back:
  // the match selected last is passed over.
  const BeditorSelection &sel = doc->selection[0];
  if ((doc->flags & BEDITOR_DOC_SELECTION) && sel.startLine == line && sel.endLine == line)
    col = back ? sel.startColumn : sel.endColumn;
  for (int i = 0; i <= count; i++) {
    int n = ((back ? line - i : line + i) - 1) % count;
    n = (n + count) % count + 1;
    std::string t = lineText(doc, n);
    if (!cs)
      t = lower(t);
    size_t at;
    if (!back) {
      at = t.find(what, i == 0 ? std::min(col, t.size()) : 0);
    } else {
      size_t limit = i == 0 ? col : t.size() + 1;
      at = limit == 0 ? std::string::npos : t.rfind(what, limit - 1);
    }
    if (at == std::string::npos || at + what.size() > 0xffff)
      continue;
    selectSpan(s, w, n, (int)at, (int)(at + what.size()), !back);
    return 1;
  }
  return 0;
}

int replaceSelection(EditorSurface *es, const char *text, const char *with, int flags)
{
  BSurface *s = B(es);
  finishLoading(s);
  Widget w = cur(s);
  BeditorDoc *doc = XmBeditorGetDoc(w);
  const BeditorSelection sel = doc->selection[0];
  if (s->readOnly || !*text || !(doc->flags & BEDITOR_DOC_SELECTION) || (doc->flags & BEDITOR_DOC_BLOCK_SELECTION))
    return 0;
  std::string found = selectedText(doc);
  if (flags & kFindCase ? found != text : lower(found) != lower(text))
    return 0;
  typeOver(w, sel.startLine, sel.startColumn, sel.endLine, sel.endColumn, with);
  return 1;
}

int replaceAll(EditorSurface *es, const char *text, const char *with, int flags)
{
  BSurface *s = B(es);
  finishLoading(s);
  bool cs = flags & kFindCase;
  std::string what = cs ? text : lower(text), by = with;
  if (s->readOnly || what.empty() || by.find('\n') != std::string::npos)
    return 0;
  Widget w = cur(s);
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int done = 0;
  for (int n = 1; n <= BeditorLineCount(doc); n++)
    for (size_t from = 0;;) {
      std::string t = lineText(doc, n);
      size_t at = (cs ? t : lower(t)).find(what, from);
      if (at == std::string::npos || at + what.size() > 0xffff)
        break;
      typeOver(w, n, (int)at, n, (int)(at + what.size()), by);
      done++;
      from = at + by.size();
    }
  return done;
}

// The run of letters, digits and underscores at the cursor (or just
// before it) on its line, from *FROM to *TO; "" for none.
std::string wordAt(Widget w, int *from, int *to)
{
  std::string t = lineText(XmBeditorGetDoc(w), P(w).cursorLine);
  *from = *to = std::min(P(w).cursorColumn, (int)t.size());
  while (*from > 0 && wordChar(t[(size_t)*from - 1]))
    (*from)--;
  while (*to < (int)t.size() && wordChar(t[(size_t)*to]))
    (*to)++;
  return t.substr((size_t)*from, (size_t)(*to - *from));
}

std::string word(EditorSurface *es)
{
  BSurface *s = B(es);
  finishLoading(s);
  int from, to;
  return wordAt(cur(s), &from, &to);
}

// The name the language gives the function-type bit TYPE ("" for none).
std::string kindName(BSurface *s, int type)
{
  auto *types = (const ServiceFunctionTypesRec *)FindParserService(description(s), ServiceFunctionTypes);
  for (int i = 0; types && i < types->count; i++)
    if (types->names[i].type == type)
      return types->names[i].name;
  return "";
}

std::vector<EditorFunction> functions(EditorSurface *es)
{
  BSurface *s = B(es);
  finishLoading(s);
  Widget w = s->editor;
  BeditorDoc *doc = XmBeditorGetDoc(w);
  std::vector<EditorFunction> out;
  int count = BeditorLineCount(doc);
  if (!doc->lineInfoProc || count < 1)
    return out;
  BeditorFinishColouring(doc, w);
  int start = 0, end = 0, type = 0;
  if (!doc->funcListNavigateProc) {
    // The module tells only the function a line is in: each one found
    // on the lines of its body.
    std::set<int> seen;
    for (int n = 1; n <= count; n++) {
      const char *name = XmBeditorGetLineInfo(w, n, &start, &end, &type);
      if (name && *name && start > 0 && seen.insert(start).second)
        out.push_back({start, end, name, kindName(s, type)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const EditorFunction &a, const EditorFunction &b) { return a.line < b.line; });
    return out;
  }
  for (int line = 0;;) {
    BeditorSwitchParserContext(doc, 0);
    int next = doc->funcListNavigateProc(1, ~0u, nullptr, line);
    if (next <= line || next > count)
      break;
    start = end = 0;
    const char *name = XmBeditorGetLineInfo(w, next, &start, &end, &type);
    std::string label = name ? name : "";
    if (label.empty()) {
      label = lineText(doc, next);
      label.erase(0, label.find_first_not_of(" \t"));
    }
    out.push_back({next, start == next ? end : 0, label, start == next ? kindName(s, type) : ""});
    line = next;
  }
  return out;
}

// The function around the insertion point: its first and last lines and
// its name; false when there is none.
bool currentFunction(Widget w, int *start, int *end, std::string *name)
{
  int type = 0;
  *start = *end = 0;
  const char *n = XmBeditorGetLineInfo(w, P(w).cursorLine, start, end, &type);
  *name = n ? n : "";
  return n && *start > 0 && *end > *start;
}

std::vector<XmBeditorCollapsedBlockRec> blocks(Widget w)
{
  XmBeditorCollapsedBlockRec *array = nullptr;
  int n = XmBeditorGetCollapsedBlocks(w, &array);
  std::vector<XmBeditorCollapsedBlockRec> out(array, array + std::max(n, 0));
  XtFree((char *)array);
  return out;
}

std::string describe(EditorSurface *es)
{
  BSurface *s = B(es);
  Widget w = cur(s);
  // (A text still loading is told of as far as shown: "loading".)
  bool loading = XmBeditorLoadingParts(w);
  BeditorDoc *doc = shownDoc(w);
  std::string out = "cursor " + std::to_string(P(w).cursorLine) + " " + std::to_string(P(w).cursorColumn + 1) + "\n";
  out += "current " + lineText(doc, P(w).cursorLine).substr(0, 200) + "\n";
  std::string sel = selectedText(doc);
  if (!sel.empty())
    out += "selection " + sel.substr(0, std::min<size_t>(sel.find('\n'), 200)) + "\n";
  size_t at = std::find(s->views.begin(), s->views.end(), w) - s->views.begin();
  out += "pane " + std::to_string(at + 1) + " of " + std::to_string(s->views.size()) + "\n";
  // The lines the pane shows whole (counted as the scroll bar counts them).
  if (P(w).lineHeight > 0) {
    int first = P(w).voffset / P(w).lineHeight + 1;
    out += "shown " + std::to_string(first) + " " +
           std::to_string(first + std::max(P(w).textHeight / P(w).lineHeight, 1) - 1) + "\n";
  }
  // Where the pane's text area lies in the window (left, top, width and
  // height in pixels), its line height, the room left of the text for the
  // collapse arrows, and the document y shown at its top.
  if (XtIsRealized(w)) {
    Widget top = w;
    while (XtParent(top) && !XtIsShell(top))
      top = XtParent(top);
    Position x = 0, y = 0, sx = 0, sy = 0;
    XtTranslateCoords(w, (Position)P(w).textX, (Position)P(w).textY, &x, &y);
    XtTranslateCoords(top, 0, 0, &sx, &sy);
    out += "text " + std::to_string(x - sx) + " " + std::to_string(y - sy) + " " + std::to_string(P(w).textWidth) +
           " " + std::to_string(P(w).textHeight) + " " + std::to_string(P(w).lineHeight) + " " +
           std::to_string(P(w).leftSpace) + " " + std::to_string(P(w).voffset) + "\n";
  }
  int marks = 0, collapsed = 0;
  if (!loading)
    for (const XmBeditorCollapsedBlockRec &b : blocks(w)) {
      marks++;
      collapsed += b.collapsed != 0;
    }
  out += "collapse marks " + std::to_string(marks) + " collapsed " + std::to_string(collapsed) + "\n";
  if (loading)
    out += "loading\n";
  if (s->drawnLoading)
    out += "first page drawn while loading\n";
  return out;
}

void focus(EditorSurface *es) { XmProcessTraversal(cur(B(es)), XmTRAVERSE_CURRENT); }

Widget frame(EditorSurface *es) { return B(es)->panes; }

int gotoFunction(BSurface *s, Widget w, int direction, std::string *why)
{
  BeditorDoc *doc = XmBeditorGetDoc(w);
  BeditorFinishColouring(doc, w);
  int n = XmBeditorFuncListNavigate(w, direction, ~0u);
  if (n < 0 && doc->lineInfoProc) {
    // No navigation of the module's own: the functions it tells of.
    n = 0;
    int line = P(w).cursorLine;
    for (const EditorFunction &f : functions((EditorSurface *)s))
      if (direction > 0 ? f.line > line && !n : f.line < line)
        n = f.line;
  }
  if (n > 0) {
    moveTo(s, w, n, 0);
    return 1;
  }
  *why = n < 0 ? "No functions in a text of this language"
               : direction > 0 ? "No function after this line" : "No function before this line";
  return 0;
}

// The bracket matching the one at (or just before) the insertion point:
// false when there is none.
bool matchingBracket(Widget w, int *line, int *column)
{
  static const char kOpen[] = "([{", kClose[] = ")]}";
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int n = P(w).cursorLine, col = P(w).cursorColumn;
  std::string t = lineText(doc, n);
  auto bracket = [&](int c) { return c >= 0 && c < (int)t.size() && t[(size_t)c] && strchr("()[]{}", t[(size_t)c]); };
  int at = bracket(col) ? col : bracket(col - 1) ? col - 1 : -1;
  if (at < 0)
    return false;
  char c = t[(size_t)at];
  bool forward = strchr(kOpen, c) != nullptr;
  char mate = forward ? kClose[strchr(kOpen, c) - kOpen] : kOpen[strchr(kClose, c) - kClose];
  int depth = 0, count = BeditorLineCount(doc);
  for (int i = at; n >= 1 && n <= count;) {
    for (; i >= 0 && i < (int)t.size(); i += forward ? 1 : -1) {
      if (t[(size_t)i] == c)
        depth++;
      else if (t[(size_t)i] == mate && --depth == 0) {
        *line = n;
        *column = i;
        return true;
      }
    }
    n += forward ? 1 : -1;
    t = lineText(doc, n);
    i = forward ? 0 : (int)t.size() - 1;
  }
  return false;
}

void endFlash(XtPointer closure, XtIntervalId *)
{
  BSurface *s = (BSurface *)closure;
  s->flash = 0;
  for (Widget w : s->views)
    XmBeditorUnselect(w);
  redrawLater(s);
}

int bracket(BSurface *s, Widget w, bool flash, std::string *why)
{
  int line, column;
  if (!matchingBracket(w, &line, &column)) {
    *why = "No matching bracket at the cursor";
    return 0;
  }
  if (!flash) {
    moveTo(s, w, line, column);
    return 1;
  }
  // The match is shown selected for a moment; the cursor stays.
  XmBeditorUnselect(w);
  markSpan(XmBeditorGetDoc(w), line, column, line, column + 1);
  redrawLater(s);
  if (s->flash)
    XtRemoveTimeOut(s->flash);
  s->flash = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 700, endFlash, s);
  *why = "Matching bracket on line " + std::to_string(line) + ", column " + std::to_string(column + 1);
  return 1;
}

// Upper or lower case for the selection, or else for the word at (or
// just before) the cursor, which stays where it is.
int changeCase(BSurface *s, Widget w, bool upper, std::string *why)
{
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int n = P(w).cursorLine, col = P(w).cursorColumn;
  BeditorSelection sel = doc->selection[0];
  std::string text = (doc->flags & BEDITOR_DOC_BLOCK_SELECTION) ? "" : selectedText(doc);
  bool word = text.empty();
  if (word) {
    int from, to;
    text = wordAt(w, &from, &to);
    sel = {n, n, (unsigned short)from, (unsigned short)to, 0, 0};
  }
  if (text.empty()) {
    *why = "No selection and no word at the cursor";
    return 0;
  }
  for (char &c : text)
    c = (char)(upper ? toupper((unsigned char)c) : tolower((unsigned char)c));
  typeOver(w, sel.startLine, sel.startColumn, sel.endLine, sel.endColumn, text);
  if (word)
    moveTo(s, w, n, col);
  redrawLater(s);
  return 1;
}

// The nearest longer word of the text that begins with the word before
// the cursor: before the cursor first, then after ("" for none).
std::string nearestWord(Widget w, const std::string &prefix, int from)
{
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int line = P(w).cursorLine, col = P(w).cursorColumn, count = BeditorLineCount(doc);
  // Words of line N in order; on the cursor line, those before it or after.
  auto candidates = [&](int n, bool before, bool after) {
    std::vector<std::string> out;
    std::string l = lineText(doc, n);
    for (size_t i = 0; i < l.size();) {
      if (!wordChar(l[i]) || (i > 0 && wordChar(l[i - 1]))) {
        i++;
        continue;
      }
      size_t e = i;
      while (e < l.size() && wordChar(l[e]))
        e++;
      bool keep = n != line || (before && (int)e < from) || (after && (int)i > col);
      std::string wd = l.substr(i, e - i);
      if (keep && wd.size() > prefix.size() && wd.compare(0, prefix.size(), prefix) == 0)
        out.push_back(wd);
      i = e;
    }
    return out;
  };
  std::string found;
  for (int n = line; n >= 1 && found.empty(); n--) {
    std::vector<std::string> c = candidates(n, true, false);
    if (!c.empty())
      found = c.back();
  }
  for (int n = line; n <= count && found.empty(); n++) {
    std::vector<std::string> c = candidates(n, false, true);
    if (!c.empty())
      found = c.front();
  }
  return found;
}

// OPTIONS with the value of each "-I" that names a relative folder made
// absolute from DIR (the completion would take it from the server's own
// working folder), every word kept as it was written otherwise.
std::string absoluteIncludes(const std::string &options, const std::string &dir)
{
  std::string out;
  bool valueNext = false;
  for (size_t i = 0; i < options.size();) {
    if (options[i] == ' ' || options[i] == '\t') {
      out += options[i++];
      continue;
    }
    size_t e = i;
    for (char quote = 0; e < options.size() && (quote || (options[e] != ' ' && options[e] != '\t')); e++)
      if (options[e] == '\\' && e + 1 < options.size())
        e++;
      else if (quote ? options[e] == quote : options[e] == '"' || options[e] == '\'')
        quote = quote ? 0 : options[e];
    std::string word = options.substr(i, e - i);
    i = e;
    size_t at = valueNext ? 0 : word.compare(0, 2, "-I") == 0 ? 2 : std::string::npos;
    valueNext = word == "-I";
    if (at == std::string::npos || at >= word.size() || dir.empty()) {
      out += word;
      continue;
    }
    std::string value = word.substr(at);
    char quote = value[0] == '"' || value[0] == '\'' ? value[0] : 0;
    std::string bare = quote && value.size() > 1 && value.back() == quote ? value.substr(1, value.size() - 2) : value;
    if (bare.empty() || bare[0] == '/' || bare == "-") {
      out += word;
      continue;
    }
    out += word.substr(0, at) + "\"" + dir + "/" + bare + "\"";
  }
  return out;
}

void setOptions(EditorSurface *es, const char *options, const char *dir)
{
  BSurface *s = B(es);
  s->options = absoluteIncludes(options ? options : "", dir ? dir : "");
}

std::vector<std::string> completions(EditorSurface *es, int *prefixLength, std::string *why)
{
  BSurface *s = B(es);
  finishLoading(s);
  Widget w = cur(s);
  BeditorDoc *doc = XmBeditorGetDoc(w);
  std::string t = lineText(doc, P(w).cursorLine);
  int col = std::min(P(w).cursorColumn, (int)t.size()), from = col;
  while (from > 0 && wordChar(t[(size_t)from - 1]))
    from--;
  std::string prefix = t.substr((size_t)from, (size_t)(col - from));
  *prefixLength = (int)prefix.size();
  std::vector<std::string> out;
  auto *service = (const ServiceCompletionRec *)FindParserService(description(s), ServiceCompletion);
  if (!service) {
    // Without a module's completion: the nearest word of the text.
    if (!prefix.empty())
      if (std::string found = nearestWord(w, prefix, from); !found.empty())
        out.push_back(found);
  } else if (service->complete(s->path.c_str(), s->options.c_str(), t.c_str(), col, prefixLength)) {
    // The whole text, in pieces of whole lines; then the files it names.
    int count = BeditorLineCount(doc);
    std::string piece;
    for (int n = 1; n <= count; n++) {
      piece += lineText(doc, n) + "\n";
      if (piece.size() >= (1 << 20) || n == count) {
        service->complete(nullptr, nullptr, piece.c_str(), (int)piece.size(), nullptr);
        piece.clear();
      }
    }
    // The word being typed is no candidate for itself.
    int wordFrom = 0, wordTo = 0;
    std::string whole = wordAt(w, &wordFrom, &wordTo);
    if (char **words = (char **)service->complete(nullptr, nullptr, nullptr, 0, nullptr)) {
      for (char **word = words; *word; word++) {
        if (whole != *word)
          out.push_back(*word);
        free(*word);
      }
      free(words);
    }
  } else {
    prefix.clear();
  }
  if (prefix.empty())
    *why = "No word before the cursor to complete";
  else if (out.empty())
    *why = "No word begins with " + prefix;
  return out;
}

void insert(EditorSurface *es, const char *text)
{
  BSurface *s = B(es);
  XmBeditorInsertString(cur(s), text);
  redrawLater(s);
}

const ServiceCommentsRec *commentService(BSurface *s)
{
  return (const ServiceCommentsRec *)FindParserService(description(s), ServiceComments);
}

std::vector<std::string> commentStyles(EditorSurface *es)
{
  std::vector<std::string> out;
  if (const ServiceCommentsRec *c = commentService(B(es)))
    for (int i = 0; i < c->count; i++)
      out.push_back(c->getCommentName(c, i));
  return out;
}

// The lines a command on lines acts on: those of the selection (a line
// the selection only reaches the start of does not count), else the
// cursor's.
void chosenLines(Widget w, int *first, int *last)
{
  BeditorDoc *doc = XmBeditorGetDoc(w);
  const BeditorSelection &sel = doc->selection[0];
  *first = *last = P(w).cursorLine;
  if (!(doc->flags & BEDITOR_DOC_SELECTION) || sel.endLine < sel.startLine)
    return;
  *first = sel.startLine;
  *last = sel.endLine > sel.startLine && sel.endColumn == 0 ? sel.endLine - 1 : sel.endLine;
}

// Comments the chosen lines out in style STYLE of the module's (-1:
// takes the comment strings of any of its styles off them): one step of
// undo. The opener goes at the line's start, a closer at its end; taking
// them off leaves the blanks around them.
int comment(BSurface *s, Widget w, int style, std::string *why)
{
  const ServiceCommentsRec *c = commentService(s);
  if (!c || c->count < 1) {
    *why = "No comment styles for this language";
    return 0;
  }
  if (style >= c->count) {
    *why = "No such comment style";
    return 0;
  }
  int first, last, done = 0, edits = 0;
  chosenLines(w, &first, &last);
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int line = P(w).cursorLine, column = P(w).cursorColumn;
  // Each edit after the first is chained to the one before: one undo.
  auto edited = [&] {
    if (edits++)
      BeditorChainUndo(doc);
  };
  auto insertAt = [&](int n, int at, const char *text) {
    BeditorLine *l = GetLineByNumber(doc, n);
    if (!l || !*text)
      return;
    XmBeditorUnselect(w);
    BeditorEraseCursor(w);
    BeditorMoveCursorTo(w, l, at);
    int len = (int)strlen(text);
    BeditorInsertTexts(w, nullptr, &text, &len, 1);
    edited();
  };
  for (int n = first; n <= last; n++) {
    std::string t = lineText(doc, n);
    if (style >= 0) {
      const char *opener = nullptr, *closer = nullptr;
      c->commentLine(c, style, &opener, &closer);
      insertAt(n, 0, opener ? opener : "");
      if (closer)
        insertAt(n, (int)lineText(doc, n).size(), closer);
      done++;
      continue;
    }
    int type = 0, len = (int)t.size();
    int head = c->unCommentLine(c, 0, t.c_str(), len, 0, &type);
    if (head == 0)
      continue;
    int tail = type == 2 ? c->unCommentLine(c, 0, t.c_str(), len, 1, &type) : 0;
    // The comment strings alone: the blanks before the opener and after
    // the closer stay.
    int openAt = (int)t.find_first_not_of(" \t"), closeEnd = (int)t.find_last_not_of(" \t") + 1;
    if (tail > 0 && len - tail >= head) {
      typeOver(w, n, len - tail, n, closeEnd, "");
      edited();
    }
    typeOver(w, n, openAt, n, head, "");
    edited();
    done++;
  }
  if (!done) {
    *why = "No comment to take off";
    return 0;
  }
  moveTo(s, w, line, std::min(column, (int)lineText(doc, line).size()));
  redrawLater(s);
  return 1;
}

// The prototype of the function at the cursor, cut out of the coloured
// text by the module's prototype service: from the tokens before the
// function's first line that may begin one, to the end the service finds.
std::string prototype(BSurface *s, Widget w, std::string *why)
{
  auto *service = (ServicePrototypesRec *)FindParserService(description(s), ServicePrototypes);
  if (!service) {
    *why = "No prototypes for this language";
    return "";
  }
  BeditorDoc *doc = XmBeditorGetDoc(w);
  BeditorFinishColouring(doc, w);
  int start = 0, end = 0, type = 0, count = BeditorLineCount(doc);
  const char *name = XmBeditorGetLineInfo(w, P(w).cursorLine, &start, &end, &type);
  int line = name && *name && start > 0 ? start : P(w).cursorLine;
  struct Token {
    int line, from, to, cls;
  };
  std::vector<Token> tokens;
  std::vector<std::string> texts;
  int firstLine = std::max(1, line - 50), lastLine = std::min(count, line + 100);
  size_t anchor = SIZE_MAX;
  for (int n = firstLine; n <= lastLine; n++) {
    BeditorLine *l = GetLineByNumber(doc, n);
    if (!l)
      break;
    texts.push_back(std::string(l->text, l->length));
    const BeditorSegment *segs = BeditorLineSegments(l);
    int segCount = BeditorLineSegCount(l) - 1;
    for (int i = 0; i < segCount; i++) {
      int length = (int)l->length;
      int from = std::min(BeditorSegmentStart(segs[i]), length);
      int to = std::min(i + 1 < segCount ? BeditorSegmentStart(segs[i + 1]) : length, length);
      int cls = BeditorSegmentClass(segs[i]);
      if (to <= from)
        continue;
      if (n == line && anchor == SIZE_MAX && (cls & 7) != TokenComment && (cls & 7) != TokenWhiteSpace)
        anchor = tokens.size();
      tokens.push_back({n, from, to, cls});
    }
  }
  auto text = [&](const Token &t) {
    return texts[(size_t)(t.line - firstLine)].substr((size_t)t.from, (size_t)(t.to - t.from));
  };
  auto neutral = [](const Token &t) { return (t.cls & 7) == TokenComment || (t.cls & 7) == TokenWhiteSpace; };
  std::string proto;
  if (anchor != SIZE_MAX) {
    std::string a = text(tokens[anchor]);
    size_t first = SIZE_MAX;
    if (service->searchStart(service, tokens[anchor].cls, a.c_str(), (int)a.size())) {
      first = anchor;
      // Back over the tokens that may begin it (a type on the line above).
      for (size_t i = anchor; i-- > 0;) {
        if (neutral(tokens[i]))
          continue;
        std::string b = text(tokens[i]);
        if (!service->searchStart(service, tokens[i].cls, b.c_str(), (int)b.size()))
          break;
        first = i;
      }
    }
    bool blank = false, ended = false;
    for (size_t i = first; i < tokens.size() && first != SIZE_MAX && !ended; i++) {
      std::string b = text(tokens[i]);
      if (i > first && tokens[i].line != tokens[i - 1].line)
        blank = true;
      int r = service->buildProto(service, tokens[i].cls, b.c_str(), (int)b.size());
      int code = PROTO_CODE(r), offset = (int)PROTO_OFFSET(r);
      std::string part;
      if (code == 1)
        part = b;
      else if (code == 0 && (tokens[i].cls & 7) == TokenSpecialChars)
        part = b.substr(0, (size_t)offset + 1), ended = true;
      else if (code == 0 || code == 3)
        part = b.substr(0, code == 3 ? (size_t)offset : 0), ended = true;
      else
        blank = true;
      while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
        part.pop_back();
      if (part.empty())
        continue;
      if (blank && !proto.empty())
        proto += " ";
      blank = false;
      proto += part;
    }
  }
  if (proto.empty())
    *why = "No prototype at the cursor";
  return proto;
}

int copyPrototype(BSurface *s, Widget w, std::string *why)
{
  std::string proto = prototype(s, w, why);
  if (proto.empty())
    return 0;
  // As the widget's Copy puts its text there.
  Display *dpy = XtDisplay(w);
  long item = 0;
  XmString label = XmStringCreateLocalized((char *)"XM_TEXT");
  bool ok = XmClipboardStartCopy(dpy, XtWindow(w), label, 0, w, nullptr, &item) == XmClipboardSuccess;
  XmStringFree(label);
  char *list[] = {(char *)proto.c_str()};
  XTextProperty prop{};
  if (ok && XmbTextListToTextProperty(dpy, list, 1, XStdICCTextStyle, &prop) < Success) {
    XmClipboardCancelCopy(dpy, XtWindow(w), item);
    ok = false;
  }
  if (ok) {
    char *name = XGetAtomName(dpy, prop.encoding);
    ok = XmClipboardCopy(dpy, XtWindow(w), item, name, (XtPointer)prop.value, prop.nitems, 0, nullptr) ==
         XmClipboardSuccess;
    XFree(name);
    XFree(prop.value);
    if (ok)
      XmClipboardEndCopy(dpy, XtWindow(w), item);
    else
      XmClipboardCancelCopy(dpy, XtWindow(w), item);
  }
  *why = (ok ? "Prototype copied: " : "The clipboard did not take the prototype: ") + proto;
  return ok;
}

// The block of brackets around the cursor, first and last line.
bool bracketBlock(Widget w, int *first, int *last)
{
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int n = P(w).cursorLine, depth = 0;
  std::string t = lineText(doc, n);
  for (int i = std::min(P(w).cursorColumn, (int)t.size()) - 1; n >= 1;) {
    for (; i >= 0; i--) {
      if (t[(size_t)i] == '}')
        depth++;
      else if (t[(size_t)i] == '{' && depth-- == 0) {
        XmBeditorPart &b = P(w);
        int line = b.cursorLine, column = b.cursorColumn;
        BeditorMoveCursorTo(w, GetLineByNumber(doc, n), i);
        int ml = 0, mc = 0;
        bool found = matchingBracket(w, &ml, &mc);
        BeditorMoveCursorTo(w, GetLineByNumber(doc, line), column);
        *first = n;
        *last = ml;
        return found && ml > n;
      }
    }
    t = lineText(doc, --n);
    i = (int)t.size() - 1;
  }
  return false;
}

std::string trimmed(std::string t)
{
  t.erase(0, t.find_first_not_of(" \t"));
  return t.substr(0, 79);
}

int collapse(BSurface *s, Widget w, const std::string &a, std::string *why)
{
  BeditorDoc *doc = XmBeditorGetDoc(w);
  int start, end, line = P(w).cursorLine;
  std::string name;
  if (a == "collapseFunctions") {
    int done = 0;
    for (const EditorFunction &f : functions((EditorSurface *)s))
      if (f.end > f.line)
        done += XmBeditorCollapseBlock(w, f.line, f.end, f.name.c_str(), True) != 0;
    if (!done)
      *why = "No function to collapse";
    return done > 0;
  }
  if (a == "expandAll") {
    XmBeditorExpandAll(w);
    return 1;
  }
  if (a == "removeAllCollapses") {
    XmBeditorRemoveAllBlocks(w);
    return 1;
  }
  if (a == "collapseSelection") {
    const BeditorSelection &sel = doc->selection[0];
    if (!(doc->flags & BEDITOR_DOC_SELECTION) || sel.endLine <= sel.startLine) {
      *why = "Select two lines or more to collapse them";
      return 0;
    }
    XmBeditorCollapseSelection(w, trimmed(lineText(doc, sel.startLine)).c_str());
    return 1;
  }
  if (a == "collapseBlock") {
    if (!bracketBlock(w, &start, &end)) {
      *why = "The cursor is in no block of brackets over several lines";
      return 0;
    }
    XmBeditorCollapseBlock(w, start, end, trimmed(lineText(doc, start)).c_str(), True);
    return 1;
  }
  std::vector<XmBeditorCollapsedBlockRec> marks = blocks(w);
  if (a == "removeCollapse") {
    const XmBeditorCollapsedBlockRec *inner = nullptr;
    for (const XmBeditorCollapsedBlockRec &b : marks)
      if (b.first <= line && line <= b.last && (!inner || b.first > inner->first))
        inner = &b;
    if (!inner) {
      *why = "No collapse mark at the cursor";
      return 0;
    }
    XmBeditorRemoveBlock(w, inner->first);
    return 1;
  }
  if (!currentFunction(w, &start, &end, &name)) {
    *why = "The cursor is in no function";
    return 0;
  }
  if (a == "collapseFunction") {
    XmBeditorCollapseBlock(w, start, end, name.c_str(), True);
    return 1;
  }
  // toggleFunction: a mark on the function, or none
  for (const XmBeditorCollapsedBlockRec &b : marks)
    if (b.first == start) {
      XmBeditorRemoveBlock(w, start);
      return 1;
    }
  // a mark is made collapsed, then opened
  XmBeditorCollapseBlock(w, start, end, name.c_str(), True);
  XmBeditorExpandBlock(w, start);
  return 1;
}

int panes(BSurface *s, Widget w, const std::string &a, std::string *why)
{
  if (a == "split") {
    finishLoading(s);
    s->current = addView(s);
    XmProcessTraversal(s->current, XmTRAVERSE_CURRENT);
    return 1;
  }
  size_t at = (size_t)(std::find(s->views.begin(), s->views.end(), w) - s->views.begin());
  if (a == "removePane") {
    if (s->views.size() < 2) {
      *why = "One view only: nothing to remove";
      return 0;
    }
    s->views.erase(s->views.begin() + (long)at);
    s->editor = s->views[0];
    s->current = s->views[std::min(at, s->views.size() - 1)];
    XtDestroyWidget(XtParent(w));
    XmProcessTraversal(s->current, XmTRAVERSE_CURRENT);
    return 1;
  }
  size_t to = a == "paneUp" ? at - 1 : at + 1;
  if (to >= s->views.size()) {
    *why = a == "paneUp" ? "No view above" : "No view below";
    return 0;
  }
  s->current = s->views[to];
  XmProcessTraversal(s->current, XmTRAVERSE_CURRENT);
  return 1;
}

int command(EditorSurface *es, const char *action, std::string *why)
{
  BSurface *s = B(es);
  finishLoading(s);
  Widget w = cur(s);
  std::string a = action;
  bool edits = a == "redo" || a == "upperCase" || a == "lowerCase" || a == "uncomment" ||
               a.rfind("comment ", 0) == 0;
  if (edits && s->readOnly) {
    *why = "Read-only view: nothing changed";
    return 0;
  }
  if (a == "redo") {
    XmBeditorRedo(w);
    return 1;
  }
  if (a == "functionPrev" || a == "functionNext")
    return gotoFunction(s, w, a == "functionNext" ? 1 : -1, why);
  if (a == "gotoBracket" || a == "flashBracket")
    return bracket(s, w, a == "flashBracket", why);
  if (a == "upperCase" || a == "lowerCase")
    return changeCase(s, w, a == "upperCase", why);
  if (a == "uncomment" || a.rfind("comment ", 0) == 0)
    return comment(s, w, a == "uncomment" ? -1 : atoi(a.c_str() + 8), why);
  if (a == "copyPrototype")
    return copyPrototype(s, w, why);
  if (a == "split" || a == "removePane" || a == "paneUp" || a == "paneDown")
    return panes(s, w, a, why);
  for (const char *c : {"collapseFunctions", "expandAll", "removeAllCollapses", "collapseSelection",
                        "collapseBlock", "collapseFunction", "toggleFunction", "removeCollapse"})
    if (a == c)
      return collapse(s, w, a, why);
  for (const char *c : {"undo", "copyToClipboard", "cutToClipboard", "pasteFromClipboard", "prevBookmark",
                        "nextBookmark"})
    if (a == c) {
      XtCallActionProc(w, (String)action, nullptr, nullptr, 0);
      return 1;
    }
  *why = std::string("No such command: ") + action;
  return 0;
}

int compare(EditorSurface *es, const std::string &saved, const char *title, std::string *why)
{
  BSurface *s = B(es);
  if (s->comparison)
    XtDestroyWidget(s->comparison);
  s->comparison = BeditorCompareWindow(s->editor, saved, text(es), s->language.c_str(), title, why);
  if (s->comparison)
    XtAddCallback(s->comparison, XmNdestroyCallback, comparisonGone, s);
  return s->comparison != nullptr;
}

// The widget holds a text of any size (a long one packed as it loads):
// the server's memory limit alone bounds the files it opens.
const size_t kBeditorMaxBytes = SIZE_MAX;

} // namespace

const EditorSurfaceOps BeditorSurfaceOps = {
    create,      widget,         setText, text,     setSaved,    goToLine, selectLine,
    setBookmark, clearBookmarks, replace, modified, setReadOnly, destroy,  kBeditorMaxBytes,
    setLanguage, bindKey,        command, frame,   find,     replaceSelection, replaceAll,
    word,        functions,      describe, focus,   loadFile, exact,            compare,
    setOptions,  completions,    insert,   commentStyles,
};
