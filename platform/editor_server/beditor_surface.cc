// Editing surface on the source editor widget (XmBeditor): the widget is
// configured as its host configures it (installation's language modules,
// resource file and key bindings), the language follows the protocol's
// module or the file's name, bookmarks live on the lines they mark and a
// replace is an edit that undo takes back.
#include <X11/Xatom.h>
#include <Xm/Xm.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor_surface.h"
#include "widget/BeditorConfig.h"
#include "widget/BeditorP.h"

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
  // A long text is shown from its first part while the whole of it loads
  // into a document of its own, which then takes the first one's place.
  std::string pending;   // the whole text, while it loads
  size_t loadedTo;       // bytes of it loaded
  BeditorDoc *loading;   // the document it loads into, or NULL
  BeditorLoader *loader;
  XtWorkProcId loadWork;
};

namespace {

BSurface *B(EditorSurface *s) { return (BSurface *)s; }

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

// The fixed key bindings call the host's help on the Help key: this
// server has none.
void noHelp(Widget, XEvent *, String *, Cardinal *) {}

// Once per process: the editor's resources, fonts, languages and keys.
void initEditor(Widget parent)
{
  static XtActionsRec help[] = {{(char *)"Help", noHelp}};
  _XmBeditorAddActions(parent, help, XtNumber(help));
  std::string root = installRoot();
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

// The first part of a long text shown at once; the rest loads by parts
// of kLoadSlice bytes while the view waits for events (a part far down is
// deflated as it comes: small parts keep the view answering keys).
const size_t kFirstPart = 64 << 10;
const size_t kLoadSlice = 1 << 20;

// Read-only views take the editor resources' read-only background; no
// key edits a view while its text loads.
void applyViewOnly(BSurface *s)
{
  XtVaSetValues(s->editor, XmNviewOnly, s->readOnly || s->loading ? True : False, XmNbackground,
                s->readOnly ? brev_resources.readOnlyBackground : s->background, NULL);
}

// Drops a text still loading (a new one came, or the widget goes).
void dropLoading(BSurface *s)
{
  if (!s->loading)
    return;
  if (s->loadWork)
    XtRemoveWorkProc(s->loadWork);
  s->loadWork = 0;
  BeditorStopLoad(s->loading, s->loader);
  XmBeditorDestroyDoc(s->loading);
  s->loading = nullptr;
  s->loader = nullptr;
  std::string().swap(s->pending);
}

// Loads up to BYTES more of the pending text; once all of it is in, its
// document takes the place of the one shown, at the same place.
void loadMore(BSurface *s, size_t bytes)
{
  size_t left = s->pending.size() - s->loadedTo;
  size_t n = std::min(left, bytes);
  for (size_t at = 0; at < n;) {
    int chunk = (int)std::min<size_t>(n - at, 1 << 20);
    BeditorLoadString(s->loading, s->pending.data() + s->loadedTo + at, chunk, s->loader);
    at += (size_t)chunk;
  }
  s->loadedTo += n;
  if (s->loadedTo < s->pending.size())
    return;
  BeditorDoc *doc = s->loading;
  BeditorStopLoad(doc, s->loader);
  doc->flags |= BEDITOR_DOC_LOADED;
  s->loading = nullptr;
  s->loader = nullptr;
  if (s->loadWork)
    XtRemoveWorkProc(s->loadWork);
  s->loadWork = 0;
  std::string().swap(s->pending);
  XmBeditorPart &b = ((XmBeditorWidget)s->editor)->beditor;
  int line = b.cursorLine, column = b.cursorColumn, y = XmBeditorGetYOffset(s->editor);
  XmBeditorSetDoc(s->editor, doc);
  XmBeditorDestroyDoc(doc);
  BeditorSetupRendering(s->editor, s->language.c_str());
  applyViewOnly(s);
  if (BeditorLine *l = GetLineByNumber(doc, line))
    BeditorMoveCursorTo(s->editor, l, column);
  XmBeditorSetYOffset(s->editor, y);
  DrawDocument(s->editor);
}

Boolean loadSlice(XtPointer closure)
{
  BSurface *s = (BSurface *)closure;
  loadMore(s, kLoadSlice);
  if (s->loading)
    return False;
  s->loadWork = 0; // removed by returning True
  return True;
}

// The whole text, now: everything but showing the first page needs it.
void finishLoading(BSurface *s)
{
  if (s->loading)
    loadMore(s, (size_t)-1);
}

void freeSurface(Widget, XtPointer closure, XtPointer)
{
  BSurface *s = (BSurface *)closure;
  if (s->redraw)
    XtRemoveTimeOut(s->redraw);
  dropLoading(s);
  delete s;
}

// The view is drawn again once the request at hand is done (many
// bookmarks of one request make one redraw).
void redrawNow(XtPointer closure, XtIntervalId *)
{
  BSurface *s = (BSurface *)closure;
  s->redraw = 0;
  RefreshViewPort(s->editor);
  BeditorDrawCursor(s->editor);
}

void redrawLater(BSurface *s)
{
  if (!s->redraw)
    s->redraw = XtAppAddTimeOut(XtWidgetToApplicationContext(s->editor), 0, redrawNow, s);
}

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
  const BeditorSelection &sel = doc->selection[0];
  std::string out;
  for (int n = sel.startLine; n <= sel.endLine; n++) {
    BeditorLine *l = GetLineByNumber(doc, n);
    if (!l)
      break;
    std::string t(l->text, (size_t)l->length);
    size_t from = n == sel.startLine ? std::min<size_t>(sel.startColumn, t.size()) : 0;
    size_t to = n == sel.endLine ? std::min<size_t>(sel.endColumn, t.size()) : t.size();
    out += t.substr(from, to > from ? to - from : 0);
    if (n < sel.endLine)
      out += "\n";
  }
  char *copy = XtMalloc((Cardinal)out.size() + 1);
  memcpy(copy, out.c_str(), out.size() + 1);
  *type = *target == text ? XA_STRING : *target;
  *value = (XtPointer)copy;
  *length = out.size();
  *format = 8;
  return True;
}

EditorSurface *create(Widget parent, const char *, EditorSurfaceChanged changed, void *closure)
{
  initEditor(parent);
  BSurface *s = new BSurface();
  s->changed = changed;
  s->closure = closure;
  s->nextBookmark = 1;
  // The fonts go with the creation: a font slot made without a font has
  // no colour either.
  int fonts = 0;
  const Arg *fontArgs = BeditorFontArgs(&fonts);
  std::vector<Arg> args(fontArgs, fontArgs + fonts);
  Arg a;
  XtSetArg(a, XmNwidth, 640); args.push_back(a);
  XtSetArg(a, XmNheight, 400); args.push_back(a);
  // "editor": the name the editor's resources give their colours for.
  s->editor = XmCreateScrolledBrev(parent, (char *)"editor", args.data(), (Cardinal)args.size());
  XtManageChild(s->editor);
  XtVaGetValues(s->editor, XmNbackground, &s->background, NULL);
  BeditorSetupRendering(s->editor, "");
  BeditorSetKeybinding(s->editor);
  XtAddCallback(s->editor, XmNbeditorChanged, changedCb, s);
  XtAddCallback(s->editor, XmNdestroyCallback, freeSurface, s);
  return (EditorSurface *)s;
}

Widget widget(EditorSurface *es) { return B(es)->editor; }

int setText(EditorSurface *es, std::string *data)
{
  BSurface *s = B(es);
  dropLoading(s);
  // The widget's lines may hold NUL bytes, but the text up to the first
  // one is all the server gets to keep, so that such files stay read-only
  // as on every surface.
  size_t len = data->size();
  const char *nul = (const char *)memchr(data->data(), 0, len);
  if (nul)
    len = (size_t)(nul - data->data());
  // A fresh document: no undo, no bookmarks; a long text shows its first
  // lines first.
  size_t first = len;
  if (len > kFirstPart) {
    const char *end = (const char *)memrchr(data->data(), '\n', kFirstPart);
    first = end ? (size_t)(end - data->data()) + 1 : kFirstPart;
  }
  BeditorDoc *doc = XmBeditorCreateDoc();
  XmBeditorSetDoc(s->editor, doc);
  XmBeditorDestroyDoc(doc);
  BeditorLoader *ld = BeditorStartLoad(doc, s->editor);
  BeditorLoadString(doc, data->data(), (int)first, ld);
  BeditorStopLoad(doc, ld);
  doc->flags |= BEDITOR_DOC_LOADED;
  s->reported = false;
  s->nextBookmark = 1;
  if (first < len) {
    data->resize(len);
    s->pending.swap(*data);
    s->loadedTo = 0;
    s->loading = XmBeditorCreateDoc();
    s->loading->packAway = 1; // shown once loaded: what lies far down is packed as it comes
    s->loader = BeditorStartLoad(s->loading, nullptr);
    s->loadWork = XtAppAddWorkProc(XtWidgetToApplicationContext(s->editor), loadSlice, s);
  }
  applyViewOnly(s);
  BeditorSetupRendering(s->editor, s->language.c_str());
  DrawDocument(s->editor);
  return nul == nullptr;
}

std::string text(EditorSurface *es)
{
  BSurface *s = B(es);
  finishLoading(s);
  size_t len = 0;
  char *t = BeditorDocText(XmBeditorGetDoc(s->editor), &len);
  std::string out(t, len);
  free(t);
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
  BeditorDoc *doc = XmBeditorGetDoc(s->editor);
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
  Widget w = s->editor;
  BeditorEraseCursor(w);
  BeditorMarkSelection(doc);
  BeditorMoveCursorTo(w, l, (int)at);
  doc->selection[0] = {(int)line, (int)line, (unsigned short)at, (unsigned short)(at + strlen(from)), 0, 0};
  doc->flags = (unsigned char)((doc->flags | BEDITOR_DOC_SELECTION) & ~BEDITOR_DOC_BLOCK_SELECTION);
  BeditorDeleteSelection(w);
  int len = (int)strlen(to);
  if (len > 0) {
    BeditorInsertTexts(w, nullptr, &to, &len, 1);
    BeditorChainUndo(doc);
  } else {
    BeditorRefresh(w);
    BeditorCallChanged(w, nullptr, XmBEDITOR_CHANGED);
  }
  return 0;
}

int modified(EditorSurface *es) { return (XmBeditorGetDoc(B(es)->editor)->flags & BEDITOR_DOC_MODIFIED) != 0; }

void setReadOnly(EditorSurface *es, int read_only)
{
  BSurface *s = B(es);
  s->readOnly = read_only != 0;
  applyViewOnly(s);
}

void destroy(EditorSurface *es) { XtDestroyWidget(XtParent(B(es)->editor)); }

// The language modules by the ends of the names of their files.
const struct {
  const char *language;
  const char *ends[12];
} kLanguageSuffixes[] = {
    {"C", {".c", ".i"}},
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
    {"html", {".html", ".htm"}},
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

void setLanguage(EditorSurface *es, const char *module, const char *path)
{
  BSurface *s = B(es);
  std::string language = languageOf(module, path);
  if (language == s->language)
    return;
  s->language = language;
  BeditorSetupRendering(s->editor, s->language.c_str());
  DrawDocument(s->editor);
}

void bindKey(EditorSurface *es, Widget button, const char *description)
{
  BSurface *s = B(es);
  BeditorSetAccelerator(button, description, &s->editor, 1);
}

void command(EditorSurface *es, const char *action)
{
  BSurface *s = B(es);
  finishLoading(s);
  if (strcmp(action, "redo") == 0) {
    if (!((XmBeditorWidget)s->editor)->beditor.viewOnly)
      XmBeditorRedo(s->editor);
    return;
  }
  XtCallActionProc(s->editor, (String)action, nullptr, nullptr, 0);
}

// The widget holds a text of any size (a long one packed as it loads):
// the server's memory limit alone bounds the files it opens.
const size_t kBeditorMaxBytes = SIZE_MAX;

} // namespace

const EditorSurfaceOps BeditorSurfaceOps = {
    create,      widget,         setText, text,     setSaved,    goToLine, selectLine,
    setBookmark, clearBookmarks, replace, modified, setReadOnly, destroy,  kBeditorMaxBytes,
    setLanguage, bindKey,        command,
};
