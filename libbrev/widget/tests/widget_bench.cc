// The editor widget beside Motif's XmText on one large Python file (the
// machine's standard library concatenated to 100 MB): time to show the first
// page after opening, 1,000 typed characters (one synthesised key event each,
// each drawn before the next), paging through the whole file with pageDown;
// and the heap each widget holds per line and per character (ours once the
// whole file is coloured).  Needs a
// display (DISPLAY): run under scripts/xvfb.sh.
//   build-*/tests/beditor_widget_bench [size in MB] [page time limit in s] [first]
// ("first": only the first page of each widget)
// The editor server's two surfaces (the source editor widget and the text
// widget), each as the server drives it, in a process of its own, on C
// headers and Python files of 10 and 100 MB: time to the first coloured
// page (file read, text set, language chosen), 1,000 typed keys, paging
// with Page Down from the top towards the end, and resident memory:
//   build-*/tests/beditor_widget_bench server [page time limit in s] [fixed] [MB...]
// (sizes 10 and 100 MB unless given; "fixed": the source editor drawn in
// the text widget's font, "fixed", instead of its configured fonts)
#include "bench_support.h"
#include "doc_test_support.h"

#include "edit_files.h"
#include "editor_surface.h"
#include "widget/BeditorP.h"

#include <Xm/Form.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glob.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

XtAppContext app;
Display *dpy;
bool firstPageOnly;

// Processor time of this process (user and system) in seconds: on a shared
// machine the wall times also hold the waits for a processor.
double cpuSeconds()
{
  struct rusage r;
  getrusage(RUSAGE_SELF, &r);
  return (double)(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

size_t heapBytes()
{
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::string libDir()
{
  glob_t g;
  std::string dir;
  if (glob("/usr/lib/python3.*", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    dir = g.gl_pathv[g.gl_pathc - 1];
  globfree(&g);
  return dir;
}

// The library's .py files (or the files of another extension under
// another folder) one after another until `want` bytes.
void makeFile(const std::string &dir, size_t want, const std::string &out, long *lines, long *chars,
              const char *extension = ".py")
{
  std::vector<std::string> texts;
  for (auto &e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
    if (!e.is_regular_file() || e.path().extension() != extension)
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    texts.push_back(s.str());
  }
  std::ofstream o(out, std::ios::binary);
  size_t n = 0;
  *lines = *chars = 0;
  for (size_t i = 0; n < want && !texts.empty(); i = (i + 1) % texts.size()) {
    o << texts[i];
    n += texts[i].size();
    for (char c : texts[i]) {
      *lines += c == '\n';
      *chars += c != '\n';
    }
  }
}

void drain()
{
  XSync(dpy, False);
  while (XtAppPending(app))
    XtAppProcessEvent(app, XtIMAll);
}

Widget makeShell(const char *name)
{
  Widget shell = XtVaAppCreateShell(name, "Tarvel", topLevelShellWidgetClass, dpy, XmNwidth, 640, XmNheight,
                                    600, NULL);
  return shell;
}

void focus(Widget shell, Widget w)
{
  XSetInputFocus(dpy, XtWindow(shell), RevertToParent, CurrentTime);
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  drain();
}

// One key event through the server, processed until `done` says the
// widget took it; then the drawing is flushed.
template <class Done> void typeKey(KeyCode code, Done done)
{
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
  while (!done())
    XtAppProcessEvent(app, XtIMAll);
  drain();
}

struct Numbers {
  double open = 0, typing = 0, paging = 0;
  double cpuOpen = 0, cpuTyping = 0, cpuPaging = 0; // this process's share
  double load = 0, cpuLoad = 0; // our widget: the file's first part read into the document
  double loadRest = 0;           // our widget: the rest of the file loaded behind the first page
  double rest = 0, cpuRest = 0;  // our widget: that and the rest coloured by the work procedures
  int front = 0;                 // the first line left to it
  long pages = 0;
  bool pagedAll = false;
  size_t heap = 0;
};

void report(const char *name, const Numbers &n, long lines, long chars)
{
  printf("%-8s first page %7.2f s | 1000 keys %6.3f s (%5.2f ms/key) | pageDown %s %7.2f s, %ld pages "
         "(%.0f pages/s) | heap %6.1f MB: %5.1f B/line, %4.2f B/char\n",
         name, n.open, n.typing, n.typing, n.pagedAll ? "whole file" : "time-limited", n.paging, n.pages,
         n.pages / (n.paging > 0 ? n.paging : 1), n.heap / 1048576.0, (double)n.heap / (double)lines,
         (double)n.heap / (double)chars);
  printf("%-8s   processor time of the client: first page %.2f s | 1000 keys %.3f s | pageDown %.2f s\n", "",
         n.cpuOpen, n.cpuTyping, n.cpuPaging);
  if (n.load > 0)
    printf("%-8s   first page: loading %.2f s (processor %.2f s), colouring and drawing %.2f s (%.2f s)\n", "",
           n.load, n.cpuLoad, n.open - n.load, n.cpuOpen - n.cpuLoad);
  if (n.front > 0)
    printf("%-8s   then the rest loaded in %.2f s and lines %d to the end coloured by the work procedures: "
           "%.2f s in all (processor %.2f s)\n",
           "", n.loadRest, n.front, n.rest, n.cpuRest);
}

Numbers benchEditor(const std::string &path, double limit)
{
  Numbers n;
  const ParserDescription *py = Language("python");
  Widget shell = makeShell("editor");
  static const char *bindings = "#override\n<Key>: insertString()\n";
  Arg args[8];
  Cardinal k = 0;
  XtSetArg(args[k], XmNoutliningProc, py->outliningProc); k++;
  XtSetArg(args[k], XmNfreeStateProc, py->freeStateProc); k++;
  XtSetArg(args[k], XmNcompareStateProc, py->compareStateProc); k++;
  XtSetArg(args[k], XmNlineInfoProc, py->lineInfoProc); k++;
  XtSetArg(args[k], XmNfuncListNavigateProc, py->funcListNavigateProc); k++;
  XtSetArg(args[k], XmNinitParserProc, py->initParserProc); k++;
  XtSetArg(args[k], XmNswitchParserProc, py->switchParserProc); k++;
  Widget w = XmCreateScrolledBrev(shell, (String) "editor", args, k);
  XtManageChild(w);
  BeditorDoc *doc = XmBeditorGetDoc(w);
  doc->destroyParserProc = py->destroyParserProc;
  XtOverrideTranslations(w, XtParseTranslationTable(bindings));
  XtRealizeWidget(shell);
  drain();
  size_t heap0 = heapBytes();
  double c0 = cpuSeconds();
  auto t0 = BenchClock::now();
  // Opening: the file's first part read and shown, coloured and drawn;
  // the rest loads behind it.
  XmBeditorLoadFileInParts(w, path.c_str());
  n.load = BenchSeconds(t0, BenchClock::now());
  n.cpuLoad = cpuSeconds() - c0;
  XSync(dpy, False);
  n.open = BenchSeconds(t0, BenchClock::now());
  n.cpuOpen = cpuSeconds() - c0;
  // The rest of the loading and the colouring, which the widget leaves to
  // work procedures after the first page, timed on their own before the
  // next step; a timer wakes the loop up once the procedures are done.
  double cr = cpuSeconds();
  auto tr = BenchClock::now();
  while (XmBeditorLoadingParts(w)) {
    XtAppAddTimeOut(app, 5, [](XtPointer, XtIntervalId *) {}, nullptr);
    XtAppProcessEvent(app, XtIMAll);
  }
  n.loadRest = BenchSeconds(tr, BenchClock::now());
  doc = XmBeditorGetDoc(w); // the whole text's
  n.front = BeditorColourFront(doc);
  while (BeditorColourFront(doc)) {
    XtAppAddTimeOut(app, 5, [](XtPointer, XtIntervalId *) {}, nullptr);
    XtAppProcessEvent(app, XtIMAll);
  }
  n.rest = BenchSeconds(tr, BenchClock::now());
  n.cpuRest = cpuSeconds() - cr;
  n.heap = heapBytes() - heap0;
  if (firstPageOnly) {
    XtDestroyWidget(shell);
    drain();
    return n;
  }
  focus(shell, w);

  XmBeditorSetUndoDepth(w, 100);
  KeyCode code = XKeysymToKeycode(dpy, XK_a);
  int before = BeditorGetLineLength(GetLineByNumber(doc, 1));
  double c1 = cpuSeconds();
  auto t1 = BenchClock::now();
  for (int i = 1; i <= 1000; i++)
    typeKey(code, [&] { return BeditorGetLineLength(GetLineByNumber(doc, 1)) >= before + i; });
  n.typing = BenchSeconds(t1, BenchClock::now());
  n.cpuTyping = cpuSeconds() - c1;

  int last = BeditorLineCount(doc);
  String page = (String) "pageDown";
  double c2 = cpuSeconds();
  auto t2 = BenchClock::now();
  while (((XmBeditorWidget)w)->beditor.cursorLine < last) {
    XtCallActionProc(w, "cursorMove", nullptr, &page, 1);
    XSync(dpy, False);
    n.pages++;
    if ((n.pages & 63) == 0 && BenchSeconds(t2, BenchClock::now()) > limit)
      break;
  }
  n.paging = BenchSeconds(t2, BenchClock::now());
  n.cpuPaging = cpuSeconds() - c2;
  n.pagedAll = ((XmBeditorWidget)w)->beditor.cursorLine >= last;
  XtDestroyWidget(shell);
  drain();
  return n;
}

Numbers benchXmText(const std::string &path, double limit)
{
  Numbers n;
  Widget shell = makeShell("text");
  Widget t = XmCreateScrolledText(shell, (String) "text", nullptr, 0);
  XtVaSetValues(t, XmNeditMode, XmMULTI_LINE_EDIT, XmNrows, 40, XmNcolumns, 80, NULL);
  XtManageChild(t);
  XtRealizeWidget(shell);
  drain();
  size_t heap0 = heapBytes();
  double c0 = cpuSeconds();
  auto t0 = BenchClock::now();
  {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    XmTextSetString(t, text.data());
  }
  XmTextSetInsertionPosition(t, 0);
  drain();
  n.open = BenchSeconds(t0, BenchClock::now());
  n.cpuOpen = cpuSeconds() - c0;
  n.heap = heapBytes() - heap0;
  if (firstPageOnly) {
    XtDestroyWidget(shell);
    drain();
    return n;
  }
  focus(shell, t);

  KeyCode code = XKeysymToKeycode(dpy, XK_a);
  XmTextPosition before = XmTextGetLastPosition(t);
  double c1 = cpuSeconds();
  auto t1 = BenchClock::now();
  for (int i = 1; i <= 1000; i++)
    typeKey(code, [&] { return XmTextGetLastPosition(t) >= before + i; });
  n.typing = BenchSeconds(t1, BenchClock::now());
  n.cpuTyping = cpuSeconds() - c1;

  XmTextPosition end = XmTextGetLastPosition(t);
  double c2 = cpuSeconds();
  auto t2 = BenchClock::now();
  XmTextPosition was = -1;
  while (XmTextGetInsertionPosition(t) < end) {
    XtCallActionProc(t, "next-page", nullptr, nullptr, 0);
    XSync(dpy, False);
    n.pages++;
    XmTextPosition at = XmTextGetTopCharacter(t);
    if (at == was)
      break; // the last page is shown
    was = at;
    if ((n.pages & 63) == 0 && BenchSeconds(t2, BenchClock::now()) > limit)
      break;
  }
  n.paging = BenchSeconds(t2, BenchClock::now());
  n.cpuPaging = cpuSeconds() - c2;
  n.pagedAll = XmTextGetTopCharacter(t) == was || XmTextGetInsertionPosition(t) >= end;
  XtDestroyWidget(shell);
  drain();
  return n;
}

// ---- the editor server's surfaces ----

// Resident memory of this process in kB ("VmRSS" or "VmHWM").
long residentKb(const char *field)
{
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, strlen(field), field) == 0)
      return atol(line.c_str() + strlen(field) + 1);
  return 0;
}

void pressKey(KeyCode code)
{
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  drain();
}

// One surface on one file, as the server opens, shows and edits it; prints
// one line of figures.
int benchSurface(const std::string &which, const std::string &path, double limit)
{
  bool ours = which == "beditor";
  const EditorSurfaceOps *ops = ours ? &BeditorSurfaceOps : &TextSurfaceOps;
  Widget shell = makeShell("tarvel_editor");
  Widget form = XmCreateForm(shell, (String) "form", nullptr, 0);
  XtManageChild(form);
  EditorSurface *s = ops->create(form, "text", nullptr, nullptr);
  Widget w = ops->widget(s);
  // The surface's outermost widget fills the window, as in the server.
  XtVaSetValues(ops->frame(s), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, NULL);
  XtRealizeWidget(shell);
  drain();
  int pageLines = 0;
  if (ours) {
    int h = ((XmBeditorWidget)w)->beditor.lineHeight;
    pageLines = h > 0 ? ((XmBeditorWidget)w)->beditor.textHeight / h : 0;
  } else {
    short rows = 0;
    XtVaGetValues(w, XmNrows, &rows, NULL);
    pageLines = rows;
  }
  long rss0 = residentKb("VmRSS:");
  double c0 = cpuSeconds();
  auto t0 = BenchClock::now();
  {
    std::string data, message;
    int fd = -1, exact = 0;
    if (ops->load_file ? EdfOpenFile(path.c_str(), (size_t)1 << 40, &fd, &message) != 0
                       : EdfReadFile(path.c_str(), (size_t)1 << 40, &data, &message) != 0) {
      fprintf(stderr, "%s\n", message.c_str());
      return 1;
    }
    if (ops->load_file)
      ops->load_file(s, fd, &exact);
    else
      ops->set_text(s, &data);
  }
  ops->set_language(s, "", path.c_str());
  drain();
  double first = BenchSeconds(t0, BenchClock::now()), cpuFirst = cpuSeconds() - c0;
  // The rest of the loading and colouring, and the packing of the blocks
  // away from the view (the widget's work procedures; a key would load the
  // rest at once) before the keys.
  auto tr = BenchClock::now();
  while (ours && (XmBeditorLoadingParts(w) || BeditorColourFront(XmBeditorGetDoc(w)) ||
                  ((XmBeditorWidget)w)->beditor.packWork)) {
    XtAppAddTimeOut(app, 5, [](XtPointer, XtIntervalId *) {}, nullptr);
    XtAppProcessEvent(app, XtIMAll);
  }
  double rest = BenchSeconds(tr, BenchClock::now());
  long rssText = residentKb("VmRSS:") - rss0;
  focus(shell, w);

  KeyCode key = XKeysymToKeycode(dpy, XK_a);
  double c1 = cpuSeconds();
  auto t1 = BenchClock::now();
  for (int i = 0; i < 1000; i++)
    pressKey(key);
  double typing = BenchSeconds(t1, BenchClock::now()), cpuTyping = cpuSeconds() - c1;

  KeyCode next = XKeysymToKeycode(dpy, XK_Next);
  long pages = 0;
  bool end = false;
  XmTextPosition was = -1;
  double c2 = cpuSeconds();
  auto t2 = BenchClock::now();
  while (!end) {
    pressKey(next);
    pages++;
    if (ours) {
      end = ((XmBeditorWidget)w)->beditor.cursorLine >= BeditorLineCount(XmBeditorGetDoc(w));
    } else {
      XmTextPosition top = XmTextGetTopCharacter(w);
      end = top == was;
      was = top;
    }
    if ((pages & 63) == 0 && BenchSeconds(t2, BenchClock::now()) > limit)
      break;
  }
  double paging = BenchSeconds(t2, BenchClock::now()), cpuPaging = cpuSeconds() - c2;
  printf("%-8s first page %6.3f s (cpu %6.3f) | rest loaded, coloured and packed %6.2f s | 1000 keys %6.3f s (cpu %6.3f) | "
         "Page Down %s %6.2f s, %ld pages of %d lines, %6.0f pages/s (cpu %5.2f, %.0f us a page) | resident %6.1f MB "
         "for the text, peak %6.1f MB\n",
         which.c_str(), first, cpuFirst, rest, typing, cpuTyping, end ? "to the end" : "time-limited", paging,
         pages, pageLines, pages / (paging > 0 ? paging : 1), cpuPaging, cpuPaging / (pages ? pages : 1) * 1e6,
         rssText / 1024.0, residentKb("VmHWM:") / 1024.0);
  fflush(stdout);
  return 0;
}

// Both surfaces on C and Python files of 10 and 100 MB, each run in a
// process of its own (this program again).
int benchServer(double limit, const std::vector<double> &sizes, bool sameFont)
{
  std::string tmp = fs::temp_directory_path() / "beditor_server_bench";
  fs::create_directories(tmp);
  struct Kind {
    const char *name, *dir, *extension, *suffix;
  } kinds[] = {{"C", "/usr/include", ".h", ".c"}, {"Python", nullptr, ".py", ".py"}};
  for (double mb : sizes)
    for (const Kind &k : kinds) {
      std::string dir = k.dir ? k.dir : libDir();
      std::string path = tmp + "/big" + k.suffix;
      long lines = 0, chars = 0;
      makeFile(dir, (size_t)(mb * 1e6), path, &lines, &chars, k.extension);
      printf("%s %.0f MB: %s, %.1f MB, %ld lines\n", k.name, mb, path.c_str(), (double)fs::file_size(path) / 1e6,
             lines);
      fflush(stdout);
      for (const char *surface : {"beditor", "xmtext"}) {
        std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --surface " + surface + " '" + path + "' " +
                          std::to_string(limit) + (sameFont ? " fixed" : "");
        if (system(cmd.c_str()) != 0)
          printf("%-8s failed\n", surface);
        fflush(stdout);
      }
    }
  fs::remove_all(tmp);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc > 1 && (strcmp(argv[1], "server") == 0 || strcmp(argv[1], "--surface") == 0)) {
    // The server's surfaces take the language modules from the installation.
    setenv("TARVEL", TARVEL_TEST_ROOT, 0);
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    int ac = 1;
    char name[] = "tarvel_editor";
    char *av[] = {name, nullptr};
    dpy = XtOpenDisplay(app, nullptr, name, "TarvelEditor", nullptr, 0, &ac, av);
    if (!dpy) {
      fprintf(stderr, "no display (run under Xvfb)\n");
      return 1;
    }
    if (strcmp(argv[1], "server") == 0) {
      bool sameFont = argc > 3 && strcmp(argv[3], "fixed") == 0;
      std::vector<double> sizes;
      for (int i = sameFont ? 4 : 3; i < argc; i++)
        sizes.push_back(atof(argv[i]));
      if (sizes.empty())
        sizes = {10, 100};
      return benchServer(argc > 2 ? atof(argv[2]) : 60, sizes, sameFont);
    }
    // "fixed": the source editor with the text widget's font, so that a
    // page of either holds as many lines.
    if (argc > 5 && strcmp(argv[5], "fixed") == 0)
      for (const char *f : {"text", "comment", "reservedWords", "specialChars", "stringConstant", "preprocessor"})
        for (const char *set : {"", "1"}) {
          std::string line = std::string("tarvel_editor*") + f + "Font" + set + ": fixed";
          XrmDatabase db = XtDatabase(dpy);
          XrmPutLineResource(&db, line.c_str());
        }
    return argc > 4 ? benchSurface(argv[2], argv[3], atof(argv[4])) : 2;
  }
  double mb = argc > 1 ? atof(argv[1]) : 100;
  double limit = argc > 2 ? atof(argv[2]) : 300;
  firstPageOnly = argc > 3 && strcmp(argv[3], "first") == 0;
  std::string dir = libDir();
  if (dir.empty() || !Language("python")) {
    fprintf(stderr, "need brev_langs.so and a Python library under /usr/lib\n");
    return 1;
  }
  XtToolkitInitialize();
  app = XtCreateApplicationContext();
  int ac = 1;
  char name[] = "beditor_widget_bench";
  char *av[] = {name, nullptr};
  dpy = XtOpenDisplay(app, nullptr, name, "Tarvel", nullptr, 0, &ac, av);
  if (!dpy) {
    fprintf(stderr, "no display (run under Xvfb)\n");
    return 1;
  }
  std::string tmp = fs::temp_directory_path() / "beditor_widget_bench";
  fs::create_directories(tmp);
  std::string path = tmp + "/big.py";
  long lines = 0, chars = 0;
  makeFile(dir, (size_t)(mb * 1e6), path, &lines, &chars);
  printf("%s: %.1f MB, %ld lines, %ld characters (line ends not counted)\n", path.c_str(),
         (double)fs::file_size(path) / 1e6, lines, chars);
  Numbers ours = benchEditor(path, limit);
  report("XmBeditor", ours, lines, chars);
  fflush(stdout);
  Numbers theirs = benchXmText(path, limit);
  report("XmText", theirs, lines, chars);
  fs::remove_all(tmp);
  return 0;
}
